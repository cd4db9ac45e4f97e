/*
 * Builds a box grid whose saved fields hold known values, and takes, spoils and compares snapshots
 * of the global arrays behind them. A round-trip test calls buildSavedCase(), has the state
 * written, keeps a takeSavedState() snapshot, wipes the globals with spoilSavedState(), reads the
 * file and passes both snapshots to expectSameState(). These functions walk the same global
 * arrays, mostly numbered from 1, and take their loop limits from the global counts, so a field
 * added to one of them usually needs adding to the others. The text helpers cut a written file
 * into lines that a test can edit, and join them again.
 */
#include "results/grid_file_case.h"

#include "core/grid/metric.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

int totalColumns(const BoxGridShape& s) { return s.nx1 + s.nx2; }

// Bed cell of box column (ix, iy): numbered block by block, i outer, j inner.
int bedOf(const BoxGridShape& s, int ix, int iy) { return ix * s.ny + iy + 1; }

// Derives the values from g, so that a group read back into the wrong slot shows up: group 2 gets
// levels 1 to 202 and, if it has faces, the sides (2, -2) and (2.5, -2.25). An empty face list
// gives surfno and nosides 0 and leaves surflist, sidex and sidey as they were. The sidebedcell
// list is not touched here; buildSavedCase() fills it for the two groups that have faces.
void setGroup(int g, int inflow, int zerogradient, const std::vector<int>& faces, double discharge) {
    DischargeGroup& d = DischargeGroups[g];
    d.inflow = inflow;
    d.zerogradient = zerogradient;
    d.auxflag = g;
    d.firstlevel = 1;
    d.lastlevel = 200 + g;
    d.surfno = static_cast<int>(faces.size());
    for (int k = 0; k < d.surfno; ++k) d.surflist[k] = faces[k];
    d.nosides = faces.empty() ? 0 : 2;
    for (int k = 0; k < d.nosides; ++k) {
        d.sidex[k] = g + 0.5 * k;
        d.sidey[k] = -g - 0.25 * k;
    }
    d.discharge = discharge;
    d.auxvalue = 0.25 * g;
}

}  // namespace

// The sizes fix the counts that tests spell out in the expected header line: 5 x 2 x 2 = 20 cells,
// 6 x 3 x 3 = 54 points, 24 + 30 + 30 = 84 faces, and 5 x 2 = 10 bed cells. Changing a size here
// means changing those strings as well.
BoxGridShape twoBlockSpec() {
    BoxGridShape s;
    s.nx1 = 3;
    s.nx2 = 2;
    s.ny = 2;
    s.nz = 2;
    s.slope = 0.125;
    return s;
}

void buildSavedCase(const BoxGridShape& s) {
    resetBlockTable();
    resetDischargeGroups();
    resetPointSourceRecords();
    resetGridModel();
    resetRunState();
    // The bed shares below are 0.25 for the first size and 0.75 spread over the others, so with a
    // single size they would sum to 0.25 only.
    if (nfractions < 2) nfractions = 2;
    buildBoxGrid(s);
    const int nx = totalColumns(s);

    // Blocks: face ranges, levels, block 2 nested in block 1.
    int lastFace1 = 0;
    // The highest face number on any cell of block 1 closes that block's range, and block 2 takes
    // the rest up to NoSurfaces. A face shared by both blocks therefore counts with block 1, and
    // with two blocks the ranges neither overlap nor leave a gap.
    for (int c = BlockTable[1].cellstart; c <= BlockTable[1].cellend; ++c)
        for (int f : {Csurfs[c], Csurfe[c], Csurfn[c], Csurfw[c], Csurfb[c], Csurft[c]}) lastFace1 = std::max(lastFace1, f);
    for (int b = 1; b <= NoBlocks; ++b) {
        BlockRecord& r = BlockTable[b];
        r.surfstart = b == 1 ? 1 : lastFace1 + 1;
        r.surfend = b == 1 ? lastFace1 : NoSurfaces;
        r.height = 0.5 * b;
        r.waterlevel = 10.25 + b;
        r.flagB = 2 + b;
        // Gives 0 for block 1, which lies in no other block, and 1 for block 2, the number of the
        // block around it.
        r.nested = b - 1;
    }

    // One block connection and two connecting faces.
    NoBlockConnections = 1;
    BlockConnections[0] = BlockConnectionRecord{BlockTable[1].iend, BlockTable[NoBlocks].istart - 1, 1, 1, 1, NoBlocks};
    NoConnections = 2;
    // Entries count from 1, while the pair index counts from 0. Each pair joins a north face on
    // the last row with a south face on the first row of the last column, the first pair at the
    // lowest level and the second one level up.
    ConnectingSurfaces[1][0] = Csurfn[boxCell(s, 0, s.ny - 1, 0)];
    ConnectingSurfaces[1][1] = Csurfs[boxCell(s, nx - 1, 0, 0)];
    ConnectingSurfaces[2][0] = Csurfn[boxCell(s, 1, s.ny - 1, 1)];
    ConnectingSurfaces[2][1] = Csurfs[boxCell(s, nx - 1, 0, 1)];

    // Interface entries on the south side of the last block.
    NoInterfaceFaces = 0;
    if (s.nx2 > 0)
        for (int ix = s.nx1; ix < nx; ++ix)
            for (int iz = 0; iz < s.nz; ++iz) {
                // Counting up before use makes the entries start at 1. In the two-block case
                // columns 3 and 4 with two levels each give entries 1 to 4, with InterfaceValue 8
                // to 11. InterfaceSourceCells and InterfaceVectors are not set in this loop.
                const int c = boxCell(s, ix, 0, iz), e = ++NoInterfaceFaces;
                InterfaceValue[e] = 7 + e;
                InterfaceFace[e] = Csurfs[c];
                InterfaceCell[e] = c;
                InterfaceBlock[e] = NoBlocks;
                InterfaceFlux[e] = 0.5 * e;
                for (int d = 0; d < 4; ++d) InterfaceWeights[e][d] = 0.25;
            }

    // Groups: the west end flows in, the east end out.
    std::vector<int> west, east;
    for (int iy = 0; iy < s.ny; ++iy)
        for (int iz = 0; iz < s.nz; ++iz) {
            // Levels run fastest, so both lists hold the faces of one row from bottom to top
            // before the next row. With 2 rows and 2 levels each list has 4 faces.
            west.push_back(Csurfw[boxCell(s, 0, iy, iz)]);
            east.push_back(Csurfe[boxCell(s, nx - 1, iy, iz)]);
        }
    setGroup(1, 1, 0, west, 2500.0);
    setGroup(2, 0, 1, east, 0.0);
    // The remaining groups have no faces but still carry flags and a discharge, such as 1.5 for
    // group 3, so that a file has to keep records of empty groups too.
    for (int g = 3; g < NoDischargeGroups; ++g) setGroup(g, g % 2, 0, {}, 0.5 * g);
    // The bed cells under the faces at the bed, in face order.
    for (int g : {1, 2}) {
        const int ix = g == 1 ? 0 : nx - 1;
        // Slot 0 holds the number of entries and the bed cells follow from slot 1. With 5 columns
        // and 2 rows, group 1 gets 2, 1, 2 and group 2 gets 2, 9, 10.
        DischargeGroups[g].sidebedcell[0] = s.ny;
        for (int iy = 0; iy < s.ny; ++iy) DischargeGroups[g].sidebedcell[iy + 1] = bedOf(s, ix, iy);
    }

    // Load records.
    PointSourceRecords[0] = PointSourceRecord{1, 3, 4.5, {1, 5, 9}};
    // Leaving the slots between 0 and 9 as the reset made them checks that a record returns to its
    // own slot and is not moved up to the first free one. Its single cell is the last one of the
    // grid, the upper limit for a cell number.
    PointSourceRecords[9] = PointSourceRecord{2, 1, 0.25, {NoCells}};

    // Flow fields and concentrations.
    for (int c = 1; c <= NoCells; ++c) {
        // The divisors are powers of two up to 64, so the values are exact in binary and end
        // within six decimals: cell 1 gets 0.5 + 1/64 = 0.515625. Printing with "%lf" then loses
        // nothing, which the exact comparison in expectSameState() relies on. A divisor of 128
        // would need a seventh decimal.
        Cxvel[c] = 0.5 + c / 64.0;
        Cyvel[c] = -c / 32.0;
        Czvel[c] = 0.25 - c / 64.0;
        Cpres[c] = 100.0 + 0.5 * c;
        Ckinen[c] = c / 16.0;
        Cepsilon[c] = c / 8.0;
        for (int m = 0; m <= nfractions; ++m) Cconc[m][c] = m + c / 4.0;
    }

    // Level fields of every grid point of the blocks.
    for (int b = 1; b <= NoBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        // Starts one below istart and jstart because a block has one more grid line than it has
        // cells in each direction. Block 1 with 3 x 2 columns covers 4 x 3 = 12 grid points.
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j)
                for (int m = 0; m < NoSurfaceLayers; ++m) Surfaces[m][i][j] = m + 0.25 * i + 0.125 * j;
    }

    // Bed layers: thickness and two shares summing to 1.
    const int layers = Fint(134);
    for (int b = 1; b <= NoBedCells; ++b) {
        // With two layers both are filled and BlayerTop stays 0. Otherwise the top layer changes
        // from cell to cell: with three layers, bed cells 1, 2 and 3 get tops 1, 2 and 0, so
        // columns of each depth occur.
        BlayerTop[b] = layers == 2 ? 0 : b % layers;
        const int top = layers == 2 ? 1 : BlayerTop[b];
        for (int l = 0; l <= top; ++l) {
            BSedDistrib[l][0][b] = 0.5 + b / 64.0 + l;
            // With two sizes the shares are 0.25 and 0.75. They have to sum to 1 because reading
            // scales other sums, which would make a round trip differ from what was saved.
            for (int k = 1; k <= nfractions; ++k) BSedDistrib[l][k][b] = k == 1 ? 0.25 : 0.75 / (nfractions - 1);
        }
    }

    stimet = 3600.5;
    // The grid counts as freshly generated, so the generated and the current counts agree. A test
    // that needs them to differ changes them after this call.
    NoCellsGenerated = NoCells;
    NoSurfacesGenerated = NoSurfaces;
    NoBlocksGenerated = NoBlocks;
    NoBlockConnectionsGenerated = NoBlockConnections;
    NoConnectionsGenerated = NoConnections;

    // Geometry as the grid files leave it (interface sources included).
    MetricComputed = 0;
    metric();
}

// Appends each value to the list kept under its name, so the loop order decides the position of a
// value within its list. Integers are stored as doubles, which hold them exactly. A name comes
// into being with its first value, so a section with a count of 0 leaves no entry in the map at
// all.
SavedState takeSavedState() {
    SavedState s;
    auto add = [&](const std::string& name, double v) { s[name].push_back(v); };
    add("counts", NoCells);
    add("counts", NoSurfaces);
    add("counts", NoBlocks);
    add("counts", NoBlockConnections);
    add("counts", NoConnections);
    add("counts", NoInterfaceFaces);
    add("counts", NoPoints);
    add("stimet", stimet);
    for (int p = 1; p <= NoPoints; ++p) {
        add("Px", Px[p]);
        add("Py", Py[p]);
        add("Pz", Pz[p]);
    }
    // The position in this table gives the number in the name: "cell topology 9" is Csurfs and
    // "cell topology 15" is Ccells.
    const int* const topo[20] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8, Csurfs, Csurfe,
                                 Csurfn,  Csurfw,  Csurfb,  Csurft,  Ccells,  Ccelle,  Ccelln,  Ccellw,  Ccellb, Ccellt};
    const double* const flow[6] = {Cxvel, Cyvel, Czvel, Cpres, Ckinen, Cepsilon};
    for (int c = 1; c <= NoCells; ++c) {
        for (int k = 0; k < 20; ++k) add("cell topology " + std::to_string(k + 1), topo[k][c]);
        for (int k = 0; k < 6; ++k) add("flow field " + std::to_string(k + 1), flow[k][c]);
        for (int m = 0; m <= nfractions; ++m) add("Cconc", Cconc[m][c]);
        add("Cbedcell", Cbedcell[c]);
    }
    const int* const faces[6] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4, Fcell1, Fcell2};
    for (int f = 1; f <= NoSurfaces; ++f)
        for (int k = 0; k < 6; ++k) add("face " + std::to_string(k + 1), faces[k][f]);
    for (int b = 1; b <= NoBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        // The order of this list is the key to a failure message: "block 2[4]" is the nested
        // member of block 2, [11] is cellend and [18] is waterlevel.
        for (double v : {double(r.istart), double(r.iend), double(r.jstart), double(r.jend), double(r.nested),
                         double(r.interpolate), double(r.levels), double(r.flagA), double(r.flagB), double(r.flagC),
                         double(r.cellstart), double(r.cellend), double(r.surfstart), double(r.surfend),
                         double(r.pointstart), double(r.pointend), double(r.kind), r.height, r.waterlevel})
            add("block " + std::to_string(b), v);
    }
    for (int k = 0; k < NoBlockConnections; ++k) {
        const BlockConnectionRecord& c = BlockConnections[k];
        for (int v : {c.ia, c.ib, c.ja, c.jb}) add("block connection", v);
    }
    for (int e = 1; e <= NoConnections; ++e) {
        add("connecting face", ConnectingSurfaces[e][0]);
        add("connecting face", ConnectingSurfaces[e][1]);
    }
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const std::string name = "group " + std::to_string(g);
        for (double v : {double(d.inflow), double(d.zerogradient), double(d.auxflag), double(d.firstlevel),
                         double(d.lastlevel), double(d.surfno), double(d.nosides), d.discharge, d.auxvalue})
            add(name, v);
        for (int k = 0; k < d.surfno; ++k) add(name + " faces", d.surflist[k]);
        for (int k = 0; k < d.nosides; ++k) {
            add(name + " sides", d.sidex[k]);
            add(name + " sides", d.sidey[k]);
        }
        // For a group without faces the count in slot 0 is not to be relied on, as
        // spoilSavedState() leaves 777 there, and the loop would then run through 778 slots. The
        // upper limit is inclusive because slot 0 is the count itself.
        if (d.surfno > 0)
            for (int k = 0; k <= d.sidebedcell[0]; ++k) add(name + " sidebedcell", d.sidebedcell[k]);
    }
    // Goes through the whole table, unused slots included, so a record that turns up in the wrong
    // slot is noticed.
    for (const PointSourceRecord& r : PointSourceRecords) {
        add("load records", r.constituent);
        add("load records", r.count);
        add("load records", r.amount);
        for (int k = 0; k < r.count; ++k) add("load records", r.cells[k]);
    }
    for (int b = 1; b <= NoBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                // Column 0 of zval holds a cell number and not a level; the levels start at index
                // 1 with the bed and reach the water surface at nk.
                add("lowest cell", zval[i][j][0]);
                add("bed level", zval[i][j][1]);
                add("water level", zval[i][j][nk]);
                add("Xgrid", Xgrid[i][j]);
                add("Ygrid", Ygrid[i][j]);
                add("pointbed", pointbed[i][j]);
                for (int m = 0; m < 4; ++m) add("Surfaces " + std::to_string(m), Surfaces[m][i][j]);
                // Level field 5 is compared only when F 404 is on, since the file carries it only
                // then. The second condition keeps the index within the level fields that exist.
                if (Fint(404, 1) == 1 && NoSurfaceLayers > 5) add("Surfaces 5", Surfaces[5][i][j]);
            }
    }
    for (int b = 1; b <= NoBedCells; ++b) {
        // Compares only the layers in use. With three layers and BlayerTop 0 just layer 0 is
        // taken, so whatever spoilSavedState() left in the layers above does not count as a
        // difference.
        const int top = Fint(134) == 2 ? 1 : BlayerTop[b];
        if (Fint(134) != 2) add("BlayerTop", BlayerTop[b]);
        for (int l = 0; l <= top; ++l)
            for (int k = 0; k <= nfractions; ++k) add("BSedDistrib", BSedDistrib[l][k][b]);
    }
    for (int e = 1; e <= NoInterfaceFaces; ++e) {
        // Each entry adds five values, so "interface[6]" is the InterfaceFace of entry 2.
        for (double v : {double(InterfaceValue[e]), double(InterfaceFace[e]), double(InterfaceCell[e]),
                         double(InterfaceBlock[e]), InterfaceFlux[e]})
            add("interface", v);
        for (int d = 0; d < 4; ++d) {
            add("interface sources", InterfaceSourceCells[e][d]);
            add("interface weights", InterfaceWeights[e][d]);
            for (int x = 0; x < 3; ++x) add("interface vectors", InterfaceVectors[e][d][x]);
        }
    }
    return s;
}

// The order matters: the arrays are overwritten while the counts, the block limits and the group
// sizes still describe the built case, and those are spoiled last. Clearing a count earlier would
// cut short the loops that depend on it and leave old values behind, and a reader that skips a
// field could then pass unnoticed.
void spoilSavedState() {
    int* const topo[20] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8, Csurfs, Csurfe,
                           Csurfn,  Csurfw,  Csurfb,  Csurft,  Ccells,  Ccelle,  Ccelln,  Ccellw,  Ccellb, Ccellt};
    double* const flow[6] = {Cxvel, Cyvel, Czvel, Cpres, Ckinen, Cepsilon};
    for (int c = 1; c <= NoCells; ++c) {
        for (int* a : topo) a[c] = 0;
        // In the two-block case -1 lies outside the built flow values, the lowest being Cyvel of
        // cell 20 with -20/32 = -0.625.
        for (double* a : flow) a[c] = -1.0;
        for (int m = 0; m <= nfractions; ++m) Cconc[m][c] = -1.0;
        Cbedcell[c] = 0;
    }
    for (int p = 1; p <= NoPoints; ++p) Px[p] = Py[p] = Pz[p] = -99.0;
    for (int f = 1; f <= NoSurfaces; ++f)
        for (int* a : {Fpoint1, Fpoint2, Fpoint3, Fpoint4, Fcell1, Fcell2}) a[f] = 0;
    for (int b = 1; b <= NoBlocks; ++b)
        for (int i = BlockTable[b].istart - 1; i <= BlockTable[b].iend; ++i)
            for (int j = BlockTable[b].jstart - 1; j <= BlockTable[b].jend; ++j) {
                for (int k = 0; k <= nk + 1; ++k) zval[i][j][k] = -3.0;
                Xgrid[i][j] = Ygrid[i][j] = -3.0;
                pointbed[i][j] = 0;
                for (int m = 0; m < NoSurfaceLayers; ++m) Surfaces[m][i][j] = -3.0;
            }
    for (int b = 1; b <= NoBedCells; ++b) {
        BlayerTop[b] = 0;
        for (int l = 0; l <= Fint(134); ++l) {
            BSedDistrib[l][0][b] = -2.0;
            // Two shares of 0.3 sum to 0.6, so layers left unread do not look like a valid bed.
            for (int k = 1; k <= nfractions; ++k) BSedDistrib[l][k][b] = 0.3;
        }
    }
    for (int e = 1; e <= NoInterfaceFaces; ++e) {
        InterfaceValue[e] = InterfaceFace[e] = InterfaceCell[e] = InterfaceBlock[e] = 0;
        InterfaceFlux[e] = -1.0;
        for (int d = 0; d < 4; ++d) {
            InterfaceSourceCells[e][d] = 0;
            InterfaceWeights[e][d] = -1.0;
            for (int x = 0; x < 3; ++x) InterfaceVectors[e][d][x] = -1.0;
        }
    }
    for (int g = 1; g < NoDischargeGroups; ++g) {
        DischargeGroup& d = DischargeGroups[g];
        // The lists have to be cleared before the next statements set surfno and nosides to -5,
        // because these are the loop limits here.
        for (int k = 0; k < d.surfno; ++k) d.surflist[k] = 0;
        for (int k = 0; k < d.nosides; ++k) d.sidex[k] = d.sidey[k] = -1.0;
        d.inflow = d.zerogradient = d.auxflag = d.firstlevel = d.lastlevel = d.surfno = d.nosides = -5;
        d.discharge = d.auxvalue = -5.0;
        d.sidebedcell[0] = 777;
    }
    resetPointSourceRecords();
    // Follows the level loops above, which still needed istart, iend, jstart and jend.
    for (int b = 1; b <= NoBlocks; ++b) {
        BlockRecord& r = BlockTable[b];
        for (int* v : {&r.istart, &r.iend, &r.jstart, &r.jend, &r.nested, &r.interpolate, &r.levels, &r.flagA,
                       &r.flagB, &r.flagC, &r.cellstart, &r.cellend, &r.surfstart, &r.surfend, &r.pointstart,
                       &r.pointend, &r.kind})
            *v = 0;
        r.height = r.waterlevel = -1.0;
    }
    for (int k = 0; k < NoBlockConnections; ++k) BlockConnections[k].ia = BlockConnections[k].ib = 0;
    for (int e = 1; e <= NoConnections; ++e) ConnectingSurfaces[e][0] = ConnectingSurfaces[e][1] = 0;
    // Comes after every loop that uses these counts. If a read fails to restore one, the next
    // takeSavedState() collects lists of another length and expectSameState() reports the sizes.
    NoCells = NoSurfaces = NoPoints = NoBlocks = 1;
    NoBlockConnections = NoConnections = NoInterfaceFaces = 0;
    stimet = -1.0;
}

// Failures are recorded without ending the test, so one run shows each name that differs. A
// missing name or a different length is reported once and its values are skipped. The second loop
// finds names that occur only in the actual snapshot.
void expectSameState(const SavedState& expected, const SavedState& actual) {
    for (const auto& [name, values] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            ADD_FAILURE() << name << " missing";
            continue;
        }
        const std::vector<double>& got = found->second;
        if (got.size() != values.size()) {
            ADD_FAILURE() << name << ": " << got.size() << " values instead of " << values.size();
            continue;
        }
        for (std::size_t k = 0; k < values.size(); ++k)
            if (!(got[k] == values[k])) {
                ADD_FAILURE() << name << "[" << k << "] = " << got[k] << ", expected " << values[k];
                break;
            }
    }
    for (const auto& entry : actual)
        if (!expected.count(entry.first)) ADD_FAILURE() << entry.first << " not expected";
}

// The line end stays on each line, so joinLines() gives back the same text. "a\n\nb" becomes
// "a\n", "\n" and "b", the last one without a line end because the text has none, and an empty
// text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

// Adds nothing between the lines; a line replaced by a test must bring its own line end or it runs
// into the next.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l;
    return text;
}

int countTokens(const std::string& line) {
    std::istringstream in(line);
    std::string t;
    int n = 0;
    while (in >> t) ++n;
    return n;
}
