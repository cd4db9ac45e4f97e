/*
 * Builds multi-block column grids through makeCell and checks finished grids for consistency.
 * buildColumnGrid lays out the grid points, numbers the cells, stages each one in the global
 * NewCell for makeCell, joins the blocks, adds the bed cells and then derives the face tables.
 * Later stages read what earlier ones left in the shared arrays, so their order matters. The
 * checks compare the log before and after checkGrid and sum the face area vectors of the cells
 * from CellFirst to CellLast.
 */
#include "grid/column_grid.h"

#include "core/grid/cell_sides.h"
#include "core/grid/cells.h"
#include "core/grid/grid_checks.h"
#include "core/grid/ranges.h"
#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

void allocateGridArrays(int gridNi, int gridNj, int gridNk) {
    releaseCaseArrays();
    ni = gridNi;
    nj = gridNj;
    nk = gridNk;
    ASSERT_EQ(allocateStructuredArrays(), 0);
    ASSERT_GE(ensureUnstructuredArrays(), 0.0);
    resetGridModel();
}

int columnI(const ColumnGridSpec& s, int block, int ix) {
    // With nx {4, 3} block 1 takes i 2..5 and block 2 starts at 2 + 4 + 1 = 7, which leaves i 6
    // for its first grid line.
    int i = 2;
    for (int b = 1; b < block; ++b) i += s.nx[b - 1] + 1;
    return i + ix;
}

int columnCell(const ColumnGridSpec& s, int block, int ix, int iy, int iz) {
    return static_cast<int>(zval[columnI(s, block, ix)][columnJ(iy)][0]) + iz;
}

void stageBox(double x0, double y0, double x1, double y1, double zb, double zt) {
    NewCell = NewCellRecord();
    // Corners 1..4 run counterclockwise seen from above, starting at (x0, y0), and 5..8 lie over
    // them; entry 0 is a filler.
    const double xs[5] = {0, x0, x1, x1, x0}, ys[5] = {0, y0, y0, y1, y1};
    for (int n = 1; n <= 4; ++n) {
        NewCell.x[n] = NewCell.x[n + 4] = xs[n];
        NewCell.y[n] = NewCell.y[n + 4] = ys[n];
        NewCell.z[n] = zb;
        NewCell.z[n + 4] = zt;
    }
}

namespace {
// Half the cross product of the diagonals, which is the exact area vector even for a warped face.
// For the unit square (0,0), (1,0), (1,1), (0,1) the diagonals are (-1,-1) and (1,-1) and the
// result is +1 in z, so points running counterclockwise from above give an upward vector.
void areaVector(int f, double a[3]) {
    const int p1 = Fpoint1[f], p2 = Fpoint2[f], p3 = Fpoint3[f], p4 = Fpoint4[f];
    const double ux = Px[p1] - Px[p3], uy = Py[p1] - Py[p3], uz = Pz[p1] - Pz[p3];
    const double vx = Px[p2] - Px[p4], vy = Py[p2] - Py[p4], vz = Pz[p2] - Pz[p4];
    a[0] = 0.5 * (uy * vz - uz * vy);
    a[1] = 0.5 * (uz * vx - ux * vz);
    a[2] = 0.5 * (ux * vy - uy * vx);
}

// Side code of face f seen from cell c (0 when f is none of c's faces).
int sideSeenFrom(int f, int c) {
    if (c == 0) return 0;
    for (int side = SideSouth; side <= SideTop; ++side)
        if (faceOf(side)[c] == f) return side;
    return 0;
}
}  // namespace

void setFaceTables() {
    for (int f = 1; f <= NoSurfaces; ++f) {
        double a[3];
        areaVector(f, a);
        Fax[f] = a[0];
        Fay[f] = a[1];
        Faz[f] = a[2];
        Fareas[f] = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        Ftype1[f] = sideSeenFrom(f, Fcell1[f]);
        Ftype2[f] = sideSeenFrom(f, Fcell2[f]);
    }
}

void buildColumnGrid(const ColumnGridSpec& s) {
    const int blocks = static_cast<int>(s.nx.size());
    // Layer k lies between the levels k - 1 and k, so nz cells need nz + 1 levels; one spare
    // column index follows the last block.
    allocateGridArrays(columnI(s, blocks, s.nx.back() - 1) + 1, s.ny + 2, s.nz + 1);
    NoBlocks = blocks;

    // Block grid: block b + 1's first grid line lies on block b's last.
    double x0 = 0;
    for (int b = 1; b <= blocks; ++b) {
        BlockRecord& r = BlockTable[b];
        r.istart = columnI(s, b, 0);
        r.iend = columnI(s, b, s.nx[b - 1] - 1);
        r.jstart = 2;
        r.jend = s.ny + 1;
        r.interpolate = 1;
        r.levels = nk;
        r.flagA = r.flagC = 1;
        for (int gi = r.istart - 1; gi <= r.iend; ++gi)
            for (int gj = r.jstart - 1; gj <= r.jend; ++gj) {
                const double y = (gj - (r.jstart - 1)) * s.dy;
                Xgrid[gi][gj] = x0 + (gi - (r.istart - 1)) * s.dx + s.shear * y;
                Ygrid[gi][gj] = y;
                for (int k = 1; k <= nk; ++k) zval[gi][gj][k] = (k - 1) * s.dz;
                zval[gi][gj][nk + 1] = zval[gi][gj][nk];
            }
        x0 += s.nx[b - 1] * s.dx;
    }

    // Numbering first (the neighbours of a cell are known before it is built).
    int c = 0;
    // This count has to run in the same order as the build below, j, then i, then k, or the stored
    // neighbour numbers would name other cells.
    for (int b = 1; b <= blocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        for (int j = r.jstart; j <= r.jend; ++j)
            for (int i = r.istart; i <= r.iend; ++i)
                for (int k = 2; k <= nk; ++k) MGcell[i][j][k] = ++c;
    }
    c = 0;
    for (int b = 1; b <= blocks; ++b) {
        BlockRecord& r = BlockTable[b];
        r.cellstart = NoCells + 1;
        r.surfstart = NoSurfaces + 1;
        r.pointstart = NoPoints + 1;
        for (int j = r.jstart; j <= r.jend; ++j)
            for (int i = r.istart; i <= r.iend; ++i) {
                zval[i][j][0] = MGcell[i][j][2];
                for (int k = 2; k <= nk; ++k) {
                    ++c;
                    const int gi[5] = {0, i - 1, i, i, i - 1}, gj[5] = {0, j - 1, j - 1, j, j};
                    NewCell = NewCellRecord();
                    for (int n = 1; n <= 4; ++n) {
                        NewCell.x[n] = NewCell.x[n + 4] = Xgrid[gi[n]][gj[n]];
                        NewCell.y[n] = NewCell.y[n + 4] = Ygrid[gi[n]][gj[n]];
                        NewCell.z[n] = zval[gi[n]][gj[n]][k - 1];
                        NewCell.z[n + 4] = zval[gi[n]][gj[n]][k];
                    }
                    NewCell.cell[SideSouth] = j > r.jstart ? MGcell[i][j - 1][k] : 0;
                    NewCell.cell[SideEast] = i < r.iend ? MGcell[i + 1][j][k] : 0;
                    NewCell.cell[SideNorth] = j < r.jend ? MGcell[i][j + 1][k] : 0;
                    NewCell.cell[SideWest] = i > r.istart ? MGcell[i - 1][j][k] : 0;
                    NewCell.cell[SideBottom] = k > 2 ? MGcell[i][j][k - 1] : 0;
                    NewCell.cell[SideTop] = k < nk ? MGcell[i][j][k + 1] : 0;
                    // The west, south and lower cells already exist, so their face on the common
                    // side is passed on for sharing; the cells on the other three sides are still
                    // to be built.
                    if (NewCell.cell[SideWest]) NewCell.face[SideWest] = Csurfe[NewCell.cell[SideWest]];
                    if (NewCell.cell[SideSouth]) NewCell.face[SideSouth] = Csurfn[NewCell.cell[SideSouth]];
                    if (NewCell.cell[SideBottom]) NewCell.face[SideBottom] = Csurft[NewCell.cell[SideBottom]];
                    makeCell(c);
                    NoCells = c;
                }
            }
        r.cellend = NoCells;
        r.surfend = NoSurfaces;
        r.pointend = NoPoints;
    }
    CellFirst = 1;
    CellLast = NoCells;
    FaceFirst = 1;
    FaceLast = NoSurfaces;

    if (s.join && blocks > 1) {
        NoBlockConnections = 1;
        if (s.sideIndex) buildFreeSideIndex();
        // The two corners that bound each side in plan, looked up by side code: south 1-2, east
        // 2-3, north 3-4, west 4-1. Entry 0 is a filler, so the four codes must run from 1 to 4 in
        // that order.
        constexpr int ends[5][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};
        for (int top = 1; top <= NoCells; ++top) {
            // Only the top cell of a column asks for a join, once for each side that has no
            // neighbour at that moment.
            if (Ccellt[top]) continue;
            for (int side = SideSouth; side <= SideWest; ++side)
                if (!neighbourOf(side)[top])
                    connectNeighbour(cornerPoint(ends[side][0])[top], cornerPoint(ends[side][1])[top], top, side);
        }
        if (s.sideIndex) dropFreeSideIndex();
    }

    // Bed cells, i outer and j inner.
    int bed = 0;
    for (int b = 1; b <= blocks; ++b) {
        BlockRecord& r = BlockTable[b];
        r.bedstart = bed + 1;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                ++bed;
                const int bottom = static_cast<int>(zval[i][j][0]);
                pointbed[i][j] = bed;
                Bkooi[bed] = i;
                Bkooj[bed] = j;
                Bcellb[bed] = bottom;
                int n = 0;
                // Climbs from the lowest cell to the end of the Ccellt chain, giving each cell its
                // bed cell and counting the column on the way.
                for (int cc = bottom; cc; cc = Ccellt[cc], ++n) Cbedcell[cc] = bed;
                Bnocells[bed] = n;
            }
        r.bedend = bed;
    }
    NoBedCells = bed;
    BedCellFirst = 1;
    BedCellLast = NoBedCells;
    computePlanAreas();
    setFaceTables();
    GridInMemory = 1;
}

std::size_t logSize() {
    // Opening at the end makes tellg the file size; a log that does not exist yet counts as 0.
    std::ifstream f("ravavu", std::ios::binary | std::ios::ate);
    return f ? static_cast<std::size_t>(f.tellg()) : 0;
}

std::vector<std::string> logLinesSince(std::size_t from) {
    std::ifstream f("ravavu", std::ios::binary);
    std::stringstream all;
    all << f.rdbuf();
    const std::string text = all.str();
    std::vector<std::string> lines;
    // The test on the size is needed because substr throws when from lies beyond the end.
    std::istringstream rest(from < text.size() ? text.substr(from) : std::string());
    for (std::string line; std::getline(rest, line);) lines.push_back(line);
    return lines;
}

void expectGridInvariants() {
    const std::size_t before = logSize();
    checkGrid();
    const std::vector<std::string> errors = logLinesSince(before);
    EXPECT_TRUE(errors.empty()) << "first: " << (errors.empty() ? "" : errors.front());
    expectFacesClose();
}

// Each face vector counts plus for Fcell1 and minus for Fcell2, so the six of a closed cell add up
// to zero. In a unit cube the top and bottom contribute +1 and -1 in z and the sides nothing.
void expectFacesClose() {
    for (int c = CellFirst; c <= CellLast; ++c) {
        double sum[3] = {0, 0, 0}, scale = 0;
        for (int side = SideSouth; side <= SideTop; ++side) {
            const int f = faceOf(side)[c];
            double a[3];
            areaVector(f, a);
            double sign = 0;
            if (Fcell1[f] == c)
                sign = 1;
            else if (Fcell2[f] == c)
                sign = -1;
            ASSERT_NE(sign, 0) << "cell " << c << " is not a cell of its face " << f;
            for (int d = 0; d < 3; ++d) {
                sum[d] += sign * a[d];
                scale += std::fabs(a[d]);
            }
        }
        // The tolerance grows with the summed components; the small constant keeps it above zero
        // when all faces have collapsed.
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(sum[d], 0.0, 1e-12 * scale + 1e-15) << "cell " << c;
    }
}
