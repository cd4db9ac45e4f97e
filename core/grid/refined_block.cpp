// The refined nested block of F 130 (window i1..i2, j1..j2 of grid lines):
// the parent cells of the window are blocked (g13ij) and a nested block with
// cells a third the size in plan takes their place, its grid points
// interpolated bilinearly from the parent's. Its outer ring of cells is
// blocked except every third cell, which is stretched over one parent cell,
// so that the block meets the parent grid cell to cell; twelve block
// connections join its corner points to the parent's. The generator's joins
// across those connections give every face of the ring a cell on each side
// (a joined pair of faces where the sides of the two cells differ), and it
// leaves the block out of the nested coupling (dropRefinedBlockEntries).
//
// The interpolation weights are the exact thirds and ninths: rounded weights
// would pull the points off the lattice by a metre at 100 km coordinates.
// The block goes above every grid block in j, and everything is checked to
// fit before the first grid point is written.
#include "core/grid/added_blocks.h"

#include "core/grid/column_building.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int RefinedConnections = 12;

// Plan position and bed level of a grid point.
struct GridValue {
    double x, y, z;
};

GridValue valueAt(int i, int j) { return {Xgrid[i][j], Ygrid[i][j], zval[i][j][1]}; }

void setValue(int i, int j, const GridValue& v) {
    Xgrid[i][j] = v.x;
    Ygrid[i][j] = v.y;
    zval[i][j][1] = v.z;
}

GridValue mix(double wa, const GridValue& a, double wb, const GridValue& b) {
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

GridValue mix(double wa, const GridValue& a, double wb, const GridValue& b, double wc, const GridValue& c) {
    return {wa * a.x + wb * b.x + wc * c.x, wa * a.y + wb * b.y + wc * c.y, wa * a.z + wb * b.z + wc * c.z};
}

// The refined points of each parent cell of the window from its four corners.
void interpolatePoints(int i1, int i2, int j1, int j2, int J) {
    constexpr double Third = 1.0 / 3.0, TwoThirds = 2.0 / 3.0, TwoNinths = 2.0 / 9.0, FourNinths = 4.0 / 9.0;
    for (int a = 0; a <= i2 - i1 + 2; ++a)
        for (int c = 0; c <= j2 - j1 + 2; ++c) {
            const int pi = i1 - 2 + a, pj = j1 - 2 + c;
            const GridValue p00 = valueAt(pi, pj), p10 = valueAt(pi + 1, pj), p01 = valueAt(pi, pj + 1),
                            p11 = valueAt(pi + 1, pj + 1);
            const int ri = 1 + 3 * a, rj = J - 1 + 3 * c;
            const GridValue r20 = mix(Third, p00, TwoThirds, p10);
            const GridValue r01 = mix(TwoThirds, p00, Third, p01);
            const GridValue r02 = mix(Third, p00, TwoThirds, p01);
            const GridValue r22 = mix(Third, r02, TwoNinths, p10, FourNinths, p11);
            const GridValue r21 = mix(0.5, r20, 0.5, r22);
            setValue(ri, rj, p00);
            setValue(ri + 1, rj, mix(TwoThirds, p00, Third, p10));
            setValue(ri + 2, rj, r20);
            setValue(ri, rj + 1, r01);
            setValue(ri, rj + 2, r02);
            setValue(ri + 2, rj + 2, r22);
            setValue(ri + 2, rj + 1, r21);
            setValue(ri + 1, rj + 2, mix(0.5, r02, 0.5, r22));
            setValue(ri + 1, rj + 1, mix(0.5, r01, 0.5, r21));
        }
}

// The parent window blocked; in the new block only the interior and every
// third outer ring cell get cells, not the four cells inside the corners.
void blockColumns(const BlockRecord& b, int i1, int i2, int j1, int j2) {
    for (int i = i1 - 1; i <= i2 + 1; ++i)
        for (int j = j1 - 1; j <= j2 + 1; ++j) g13ij[i][j] = 1;
    for (int i = b.istart; i <= b.iend; ++i)
        for (int j = b.jstart; j <= b.jend; ++j) g13ij[i][j] = 1;
    for (int i = b.istart + 1; i <= b.iend - 1; ++i)
        for (int j = b.jstart + 1; j <= b.jend - 1; ++j) g13ij[i][j] = 0;
    g13ij[b.istart + 1][b.jstart + 1] = g13ij[b.istart + 1][b.jend - 1] = 1;
    g13ij[b.iend - 1][b.jstart + 1] = g13ij[b.iend - 1][b.jend - 1] = 1;
    for (int i = b.istart + 4; i < b.iend - 3; i += 3) g13ij[i][b.jstart] = g13ij[i][b.jend] = 0;
    for (int j = b.jstart + 4; j < b.jend - 3; j += 3) g13ij[b.istart][j] = g13ij[b.iend][j] = 0;
}

// The outer frame of refined points on the parent points, so that each kept
// ring cell spans one parent cell edge.
void pinFrame(const BlockRecord& b, int i1, int i2, int j1, int j2) {
    const int J = b.jstart, ie = b.iend, je = b.jend;
    auto copy = [](int ri, int rj, int pi, int pj) { setValue(ri, rj, valueAt(pi, pj)); };
    copy(3, J, i1 - 2, j1 - 2);
    copy(2, J + 1, i1 - 2, j1 - 2);
    copy(ie - 2, je - 1, i2 + 1, j2 + 1);
    copy(ie - 1, je - 2, i2 + 1, j2 + 1);
    copy(3, je - 1, i1 - 2, j2 + 1);
    copy(2, je - 2, i1 - 2, j2 + 1);
    copy(ie - 1, J + 1, i2 + 1, j1 - 2);
    copy(ie - 2, J, i2 + 1, j1 - 2);
    for (int m = 0; m <= i2 - i1; ++m) {
        const int r = b.istart + 4 + 3 * m;
        copy(r - 1, J - 1, i1 - 1 + m, j1 - 2);
        copy(r - 2, J, i1 - 1 + m, j1 - 2);
        copy(r, J - 1, i1 + m, j1 - 2);
        copy(r + 1, J, i1 + m, j1 - 2);
        copy(r - 1, je, i1 - 1 + m, j2 + 1);
        copy(r - 2, je - 1, i1 - 1 + m, j2 + 1);
        copy(r, je, i1 + m, j2 + 1);
        copy(r + 1, je - 1, i1 + m, j2 + 1);
    }
    for (int k = 0; k <= j2 - j1; ++k) {
        const int s = b.jstart + 4 + 3 * k;
        copy(1, s - 1, i1 - 2, j1 - 1 + k);
        copy(2, s - 2, i1 - 2, j1 - 1 + k);
        copy(1, s, i1 - 2, j1 + k);
        copy(2, s + 1, i1 - 2, j1 + k);
        copy(ie, s - 1, i2 + 1, j1 - 1 + k);
        copy(ie - 1, s - 2, i2 + 1, j1 - 1 + k);
        copy(ie, s, i2 + 1, j1 + k);
        copy(ie - 1, s + 1, i2 + 1, j1 + k);
    }
}

// At each corner the two refined copies of the parent corner point are
// joined to each other and to the parent point.
void connectCorners(const BlockRecord& b, int i1, int i2, int j1, int j2) {
    const int is = b.istart, ie = b.iend, J = b.jstart, je = b.jend;
    const int rows[RefinedConnections][4] = {
        {is + 1, is, J, J + 1},           {is + 1, i1 - 2, J, j1 - 2},      {is, i1 - 2, J + 1, j1 - 2},
        {ie - 1, ie - 2, je - 2, je - 1}, {ie - 1, i2 + 1, je - 2, j2 + 1}, {ie - 2, i2 + 1, je - 1, j2 + 1},
        {ie - 2, ie - 1, J, J + 1},       {ie - 2, i2 + 1, J, j1 - 2},      {ie - 1, i2 + 1, J + 1, j1 - 2},
        {is, is + 1, je - 2, je - 1},     {is, i1 - 2, je - 2, j2 + 1},     {is + 1, i1 - 2, je - 1, j2 + 1},
    };
    for (const auto& r : rows) {
        BlockConnectionRecord& c = BlockConnections[NoBlockConnections++];
        c.ia = r[0];
        c.ib = r[1];
        c.ja = r[2];
        c.jb = r[3];
    }
}

// Discharge faces on the cells the block replaces lose their cells (no
// inflow area, or a continuity defect at the outlet), and faces one parent
// column from them feed the coarse ring straight from the boundary: a window
// keeps at least two parent columns between its replaced cells and any
// discharge group. The groups are known by their side points (the middles of
// their grid segments); the automatic groups of F 314, placed only after the
// first build, lie on block 1's first and last grid line.
struct GroupPoint {
    int group;
    bool inflow;
    double x, y;
};

void automaticGroupPoints(int g, int line, std::vector<GroupPoint>& points) {
    const BlockRecord& r = BlockTable[1];
    for (int j = r.jstart; j <= r.jend; ++j)
        points.push_back({g, g == 1, 0.5 * (Xgrid[line][j - 1] + Xgrid[line][j]),
                          0.5 * (Ygrid[line][j - 1] + Ygrid[line][j])});
}

std::vector<GroupPoint> dischargeGroupPoints() {
    std::vector<GroupPoint> points;
    const bool placed[3] = {false, DischargeGroups && DischargeGroups[1].nosides > 0,
                            DischargeGroups && DischargeGroups[2].nosides > 0};
    if (NoBlocks >= 1 && checkBlockBounds(BlockTable[1]) == 0) {
        if (Fint(314, 1) > 0 && !placed[1]) automaticGroupPoints(1, BlockTable[1].istart - 1, points);
        if (Fint(314, 2) > 0 && !placed[2]) automaticGroupPoints(2, BlockTable[1].iend, points);
    }
    if (!DischargeGroups) return points;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        for (int n = 0; n < std::min(d.nosides, MaxGroupSidePoints); ++n)
            points.push_back({g, d.inflow == 1, d.sidex[n], d.sidey[n]});
    }
    return points;
}

// True when (x, y) is the middle of the segment between grid points a and b
// (within a quarter of its length).
bool middleOf(double x, double y, int ia, int ja, int ib, int jb) {
    const double xm = 0.5 * (Xgrid[ia][ja] + Xgrid[ib][jb]), ym = 0.5 * (Ygrid[ia][ja] + Ygrid[ib][jb]);
    const double length = std::hypot(Xgrid[ib][jb] - Xgrid[ia][ja], Ygrid[ib][jb] - Ygrid[ia][ja]);
    return std::hypot(x - xm, y - ym) < 0.25 * length;
}

// Whether a group's side point lies on a grid segment of the replaced
// columns i1 - 1 .. i2 + 1, j1 - 1 .. j2 + 1 or of the parent columns around
// them (grid lines i1 - 3 .. i2 + 2 and j1 - 3 .. j2 + 2).
bool touchesWindow(const GroupPoint& p, int i1, int i2, int j1, int j2) {
    const int ilo = std::max(i1 - 3, 1), ihi = std::min(i2 + 2, ni);
    const int jlo = std::max(j1 - 3, 1), jhi = std::min(j2 + 2, nj);
    for (int i = ilo; i <= ihi; ++i)
        for (int j = jlo; j <= jhi; ++j) {
            if (j > jlo && middleOf(p.x, p.y, i, j - 1, i, j)) return true;
            if (i > ilo && middleOf(p.x, p.y, i - 1, j, i, j)) return true;
        }
    return false;
}

void refuseWindowAtDischargeGroups(int i1, int i2, int j1, int j2) {
    for (const GroupPoint& p : dischargeGroupPoints())
        if (touchesWindow(p, i1, i2, j1, j2))
            fatalLog(-44,
                     "Error: the F 130 window %d %d %d %d lies on or next to the %s line of discharge group %d: the "
                     "block replaces the cells i %d to %d, j %d to %d, and at least two parent columns must lie "
                     "between them and the group's faces\n",
                     i1, i2, j1, j2, p.inflow ? "inflow" : "outflow", p.group, i1 - 1, i2 + 1, j1 - 1, j2 + 1);
}

}  // namespace

void addRefinedBlock() {
    const int i1 = Fint(130, 1), i2 = Fint(130, 2), j1 = Fint(130, 3), j2 = Fint(130, 4);
    // A depth-averaged layer of an earlier build leaves the table first: the
    // generator's tail appends it again after the grid blocks.
    if (NoBlocks >= 1 && BlockTable[NoBlocks].kind == 1) NoBlocks -= 1;
    int top = 0;
    for (int n = 1; n <= NoBlocks; ++n)
        if (generatedBlock(BlockTable[n])) top = std::max(top, BlockTable[n].jend);
    const int J = top + 2;
    const long iend = 3L * (i2 - i1) + 10, jend = J + 3L * (j2 - j1) + 8;

    if (i1 < 2 || i2 < i1 || i2 > ni || j1 < 2 || j2 < j1 || j2 > nj)
        fatalLog(-44, "Error: the F 130 window %d %d %d %d lies outside the grid\n", i1, i2, j1, j2);
    if (iend > ni - 1) fatalLog(-44, "Error in allocation of blocks: increase 1st integer on G 1 data set\n\n");
    if (jend > nj - 1) fatalLog(-44, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n\n");
    if (NoBlocks + 1 > MaxBlocks) fatalLog(-44, "Error: the block table is full (%d blocks)\n", MaxBlocks);
    refuseWindowAtDischargeGroups(i1, i2, j1, j2);
    if (NoBlockConnections + RefinedConnections > MaxBlockConnections)
        fatalLog(-44, "Error: the refined block of F 130 needs 12 block connections; %d of %d are in use\n",
                 NoBlockConnections, MaxBlockConnections);

    BlockRecord& b = BlockTable[NoBlocks + 1];
    b = BlockRecord();
    b.shown = 1;
    b.nested = 2;
    b.istart = 2;
    b.iend = static_cast<int>(iend);
    b.jstart = J;
    b.jend = static_cast<int>(jend);
    b.interpolate = 1;
    b.levels = nk;
    b.flagA = 1;
    b.flagC = 1;
    NoBlocks += 1;

    interpolatePoints(i1, i2, j1, j2, J);
    blockColumns(b, i1, i2, j1, j2);
    pinFrame(b, i1, i2, j1, j2);
    connectCorners(b, i1, i2, j1, j2);
}
