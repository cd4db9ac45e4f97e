/*
 * Writes the cells and points of grid block 1 as an ASCII VTK unstructured grid, with velocity and
 * the selected export variables given per point. The model holds most values per cell, so
 * buildPointCells first lists the cells that meet at each point, and pointAverage then takes their
 * mean. writeParaView3D builds that PointCells table once per file and reuses it for the velocity
 * and each cell-based variable. The helpers read the global grid arrays and check column and cell
 * numbers before using them as indices.
 */
#include "core/results/vtk_3d.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/export_variables.h"
#include "core/results/output_support.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

int cellCapacity() { return MaxCeller > 0 ? MaxCeller + UnstructuredSlack : 0; }
int faceCapacity() { return MaxFlater > 0 ? MaxFlater + UnstructuredSlack : 0; }
// Cell number 0 stands for no cell, so valid numbers start at 1 and end one below the capacity.
bool validCell(int c) { return c > 0 && c < cellCapacity(); }
bool validColumn(int i, int j) { return zval && i >= 0 && i <= ni + 1 && j >= 0 && j <= nj + 1; }

bool gridExists() {
    return Cpoint1 && Cpoint2 && Cpoint3 && Cpoint4 && Cpoint5 && Cpoint6 && Cpoint7 && Cpoint8 && Ccellt && Px &&
           Py && Pz && zval && NoBlocks >= 1;
}

// Lowest cell of column (i, j), 0 for a dry column or one outside the arrays.
int lowestCell(int i, int j) {
    if (!validColumn(i, j)) return 0;
    const int c = static_cast<int>(zval[i][j][0]);
    return validCell(c) ? c : 0;
}

// Calls visit(c) for the cells of column (i, j) from the lowest upward.
template <class Visit>
void walkColumn(int i, int j, Visit visit) {
    int c = lowestCell(i, j);
    // The step limit ends the walk even if the Ccellt links form a loop: no column can have more
    // cells than the arrays hold.
    for (int steps = cellCapacity(); c != 0 && steps > 0; --steps) {
        visit(c);
        const int t = Ccellt[c];
        c = validCell(t) ? t : 0;
    }
}

// Numbered output takes the first free name of a series. Otherwise the name is fixed per
// partition, so a later call reuses it.
std::string fileName() {
    const int partition = partitionNumber();
    if (numberedOutput() || NoTimeiAtimes > 0) {
        if (partition != 0) return firstFreeSeriesNameMpi("paru.", partition, 5, ".vtk");
        return firstFreeSeriesName("paru3_", 5, ".vtk");
    }
    if (partition != 0) return "ParaView3U.mpi" + std::to_string(partition) + ".dat";
    return "ParaView3U.vtk";
}

// Averages of a per-cell value over the cells of each point.
double pointAverage(const PointCells& pc, const std::vector<double>& value, int p) {
    double sum = 0;
    const int from = pc.first[p], to = pc.first[p + 1];
    for (int k = from; k < to; ++k) sum += value[pc.cell[k]];
    // The tiny term makes a point without cells give 0 / 1e-20 = 0 instead of dividing by zero.
    // With one or more cells it is lost in rounding: 8 + 1e-20 is exactly 8 in double precision.
    return sum / ((to - from) + 1e-20);
}

}  // namespace

void buildPointCells(PointCells& pc, int np, bool allColumns) {
    np = std::max(np, 0);
    pc.points = np;
    // Connecting faces of other blocks may name points above block 1's last.
    const int slots = std::max(np, std::min(NoPoints, MaxPoints > 0 ? MaxPoints + UnstructuredSlack - 1 : 0)) + 1;
    pc.pi.assign(slots, PointCells::NotReached);
    pc.pj.assign(slots, PointCells::NotReached);
    pc.map.resize(slots);
    for (int p = 0; p < slots; ++p) pc.map[p] = p;
    // Two extra entries, because index 0 is unused and the range of point np ends at first[np +
    // 1].
    pc.first.assign(np + 2, 0);
    pc.cell.clear();
    pc.cells.clear();
    pc.highestCell = 0;
    if (!gridExists()) return;
    int* const cp[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};

    // Grid position of every corner of the cells of block 1.
    const BlockRecord& b = BlockTable[1];
    // Offsets from a cell's column to the grid position of its corners 1 to 8; corners 5 to 8
    // repeat 1 to 4. In column (5, 7) corner 1 lies at (4, 6) and corner 3 at (5, 7). Corner 1 of
    // column (6, 8) also gives (5, 7), so neighbouring columns agree on a shared point.
    static const int di[9] = {0, -1, 0, 0, -1, -1, 0, 0, -1};
    static const int dj[9] = {0, -1, -1, 0, 0, -1, -1, 0, 0};
    const int ifirst = allColumns ? 2 : std::max(b.istart, 0), jfirst = allColumns ? 2 : std::max(b.jstart, 0);
    const int ilast = allColumns ? ni : std::min(b.iend, ni + 1), jlast = allColumns ? nj : std::min(b.jend, nj + 1);
    for (int i = ifirst; i <= ilast; ++i)
        for (int j = jfirst; j <= jlast; ++j)
            walkColumn(i, j, [&](int c) {
                for (int k = 1; k <= 8; ++k) {
                    const int p = cp[k][c];
                    if (p < 1 || p >= slots) continue;
                    pc.pi[p] = i + di[k];
                    pc.pj[p] = j + dj[k];
                }
            });

    // Points across a connecting surface are matched against their partner.
    if (ConnectingSurfaces && Fpoint1 && Fpoint2 && Fpoint3 && Fpoint4) {
        int* const fp[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
        // Index 0 holds no entry, so the last usable index is one below the array's size.
        const int entries = std::min(NoConnections, Fint(65, 5) - 1);
        for (int e = 1; e <= entries; ++e) {
            const int f1 = ConnectingSurfaces[e][0], f2 = ConnectingSurfaces[e][1];
            if (f1 < 1 || f1 >= faceCapacity() || f2 < 1 || f2 >= faceCapacity()) continue;
            for (int* a : fp) {
                const int p = a[f1];
                // Corners are paired by their number on the two faces. If several entries name the
                // same point, the last one wins.
                if (p >= 1 && p < slots) pc.map[p] = a[f2];
            }
        }
    }

    // The cells of the four columns around each point whose corner there is the mapped point.
    struct Around {
        int di, dj, cornerA, cornerB;
    };
    // The inverse of di and dj: each row names a column relative to (I, J) and the two corners it
    // has at the point. For a point at (4, 6), (I, J) is (5, 7); column (5, 7) touches it with
    // corners 1 and 5, column (4, 6) with 3 and 7. Both tables must change together.
    static const Around around[4] = {{0, 0, 1, 5}, {-1, -1, 3, 7}, {-1, 0, 2, 6}, {0, -1, 4, 8}};
    std::vector<unsigned char> listed(static_cast<std::size_t>(cellCapacity()), 0);
    pc.cell.reserve(static_cast<std::size_t>(np) * 8);
    for (int p = 1; p <= np; ++p) {
        pc.first[p] = static_cast<int>(pc.cell.size());
        // first[p] is already set here, so a skipped point gets an empty range and averages to 0.
        if (pc.pi[p] == PointCells::NotReached) continue;
        const int q = pc.map[p], I = pc.pi[p] + 1, J = pc.pj[p] + 1;
        for (const Around& a : around)
            walkColumn(I + a.di, J + a.dj, [&](int c) {
                if (cp[a.cornerA][c] != q && cp[a.cornerB][c] != q) return;
                pc.cell.push_back(c);
                // A cell appears in pc.cell once for every point it touches, but in pc.cells just
                // once, so that its value is computed once per variable.
                if (!listed[c]) {
                    listed[c] = 1;
                    pc.cells.push_back(c);
                    pc.highestCell = std::max(pc.highestCell, c);
                }
            });
    }
    pc.first[np + 1] = static_cast<int>(pc.cell.size());
}

void writeParaView3D(int) {
    FileWriteScope writing;
    CNumericScope numbers;
    const std::string name = fileName();
    OutputFile out(name, "w");
    std::FILE* f = out.get();
    if (!f) cannotWrite(name.c_str());

    const bool grid = gridExists();
    const BlockRecord& block = BlockTable[1];
    // Without a grid both counts are 0, which also keeps the loops below off the missing arrays.
    const int np = grid ? std::max(0, std::min(block.pointend, MaxPoints)) : 0;
    const int nc = grid ? std::max(0, std::min(block.cellend, MaxCeller)) : 0;

    PointCells pc;
    buildPointCells(pc, np);

    std::fprintf(f, "# vtk DataFile Version 2.0\n");
    std::fprintf(f, "KOBRU 2 %s %lf seconds\n", caseTitle().c_str(), stimet);
    std::fprintf(f, "ASCII\n");
    std::fprintf(f, "DATASET UNSTRUCTURED_GRID\n");
    std::fprintf(f, "POINTS %d float\n", np);
    for (int p = 1; p <= np; ++p) std::fprintf(f, "%lf %lf %lf\n", Px[p], Py[p], Pz[p]);
    std::fprintf(f, "\n");

    // The second number counts all integers in the section: each line has the corner count 8 and
    // eight point numbers, so 100 cells give 900. VTK numbers points from 0 and the model from 1,
    // hence the - 1 on each corner.
    std::fprintf(f, "CELLS %d %d\n", nc, 9 * nc);
    for (int c = 1; c <= nc; ++c)
        std::fprintf(f, "8 %d %d %d %d %d %d %d %d\n", Cpoint1[c] - 1, Cpoint2[c] - 1, Cpoint3[c] - 1,
                     Cpoint4[c] - 1, Cpoint5[c] - 1, Cpoint6[c] - 1, Cpoint7[c] - 1, Cpoint8[c] - 1);

    // The total of the sizes, which Z 102 and 103 and size 0 read.
    if (Cconc)
        for (int c = 1; c <= nc; ++c) {
            double sum = 0;
            for (int s = 1; s <= nfractions; ++s) sum += Cconc[s][c];
            // This changes the model's own array, and must come before the variable loop that
            // reads the totals.
            Cconc[0][c] = sum;
        }

    std::fprintf(f, "CELL_TYPES %d\n", nc);
    // Type 12 is VTK's hexahedron.
    for (int c = 1; c <= nc; ++c) std::fprintf(f, "12\n");

    // Sized to the highest listed cell, so cell numbers index it directly.
    std::vector<double> value(static_cast<std::size_t>(pc.highestCell) + 1, 0.0);
    std::vector<double> vx(value.size()), vy(value.size()), vz(value.size());
    for (int c : pc.cells) {
        vx[c] = Cxvel ? Cxvel[c] : 0.0;
        vy[c] = Cyvel ? Cyvel[c] : 0.0;
        vz[c] = Czvel ? Czvel[c] : 0.0;
    }
    std::fprintf(f, "POINT_DATA %d\n", np);
    std::fprintf(f, "VECTORS Velocity float\n");
    for (int p = 1; p <= np; ++p)
        std::fprintf(f, "%lf %lf %lf\n", pointAverage(pc, vx, p), pointAverage(pc, vy, p), pointAverage(pc, vz, p));

    const int count = exportVariableCount();
    for (int v = 0; v < count; ++v) {
        const ExportVariable& r = ExportVariables[v];
        std::fprintf(f, "\nSCALARS ");
        const ExportSelection sel{r.size, vtkLayerOfLevel(r.level)};
        // The views show what the export writes.
        DisplaySize.store(sel.size, std::memory_order_relaxed);
        DisplayLayer.store(sel.layer, std::memory_order_relaxed);
        std::fprintf(f, "%s float\n", exportVariableName(ExportFamily::Vtk3D, r, sel.layer).c_str());
        std::fprintf(f, "LOOKUP_TABLE default\n");
        if (isPointGridLetter(r.letter)) {
            // These variables are looked up by the point's grid position and need no averaging.
            for (int p = 1; p <= np; ++p) std::fprintf(f, "%lf\n", exportGridValue(r.letter, pc.pi[p], pc.pj[p]));
            continue;
        }
        // This file does not evaluate the plastic deposits.
        const bool zero = r.letter == 'Z' && r.subcode == 106;
        // Old values need no clearing: the averages read only cells in pc.cells, and all of those
        // are overwritten for each variable.
        for (int c : pc.cells) value[c] = zero ? 0.0 : exportCellValueWith(sel, r.letter, r.subcode, c);
        for (int p = 1; p <= np; ++p) std::fprintf(f, "%lg\n", pointAverage(pc, value, p));
    }
    out.close();
}
