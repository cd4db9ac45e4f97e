// The non-conformal column grid (F 137 > 0, whatever F 64 says): every
// column has its own cell count, counted from the bed. The columns around a
// grid point share its lower levels, bp equal layers (bp the smallest count
// around the point); the uppermost of them is split into bc - bp + 1 sub-layers
// (bc the largest) for the columns that reach that high. A shallower column's
// top cell then faces several cells of a deeper neighbour: it lists them
// (CnoSouth .. CnbWest) and its face on that side names the middle one
// (Fkind 1), which the coefficients and the geometry read. Blocks whose
// `interpolate` is not 1 get no cells.
#include "core/grid/cell_sides.h"
#include "core/grid/column_building.h"
#include "core/grid/vertical_grids.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>

namespace {

constexpr int CornerDi[5] = {0, -1, 0, 0, -1};
constexpr int CornerDj[5] = {0, -1, -1, 0, 0};

// Per side code 1..4: the neighbour column's offset, the count and list of
// the side, the face of the listing cell and the listed cells' face towards it.
struct ListSide {
    int side, di, dj;
    int* count;
    int** list;
    int* ownFace;
    int* theirFace;
    bool ownHoldsFirst;  // the listing cell holds Fcell1 of its face on this side
};

bool inBlock(const BlockRecord& b, int i, int j) {
    return i >= b.istart && i <= b.iend && j >= b.jstart && j <= b.jend;
}

int cellsOf(const BlockRecord& b, int i, int j) { return inBlock(b, i, j) ? activeij[i][j] : 0; }

// Level counts, column counts and the smallest and largest counts around
// every grid point of a block with levels of its own.
void countCells(const BlockRecord& b) {
    const double dry = Freal(94, 1), shallow = Freal(94, 2), exponent = Freal(87);
    for (int j = b.jstart - 1; j <= b.jend; ++j)
        for (int i = b.istart - 1; i <= b.iend; ++i) {
            std::fill(MGcell[i][j] + 1, MGcell[i][j] + nk + 1, 0);
            nolevelsij[i][j] = depthCountRule(zval[i][j][nk] - zval[i][j][1], dry, shallow, PassDepth, exponent);
        }
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i)
            activeij[i][j] = g13ij[i][j] == 1 ? 0 : std::clamp(columnCount(i, j), 0, nk - 1);
    for (int j = b.jstart - 1; j <= b.jend; ++j)
        for (int i = b.istart - 1; i <= b.iend; ++i) {
            int least = 0, most = 0;
            for (const int a : {cellsOf(b, i, j), cellsOf(b, i + 1, j), cellsOf(b, i, j + 1), cellsOf(b, i + 1, j + 1)}) {
                if (a > 0 && (least == 0 || a < least)) least = a;
                most = std::max(most, a);
            }
            blockpointij[i][j] = least;
            blockcellij[i][j] = most;
        }
}

// Level at the bottom (top = false) or top of the cell at position m
// (2 .. a + 1) of a column of a cells, at grid point (gi, gj).
double cornerLevel(int gi, int gj, int m, int a, bool top) {
    const int bp = blockpointij[gi][gj], bc = blockcellij[gi][gj];
    const int edge = top ? m - 1 : m - 2;  // layers below this level
    double r;
    if (nolevelsij[gi][gj] < 2 || (top && m == a + 1))
        r = 1;
    else if (bp < m && bp < a)
        r = 1 - static_cast<double>(bc - edge) / ((bc - bp + 1.0) * bp);
    else
        r = edge / (bp + 1e-10);
    if (r > 0.99999) r = 1;
    if (r < 1e-10) r = 0;
    return (1 - r) * zval[gi][gj][1] + r * zval[gi][gj][nk];
}

// The neighbour of the cell at position m of a column of a cells across a
// side whose column has `as` cells from `low` up, and whether the two meet
// face to face.
int sideNeighbour(int m, int a, int as, int low, bool& faceToFace) {
    faceToFace = false;
    if (as <= 0) return 0;
    faceToFace = a == as || (a < as && m != a + 1) || (a > as && m <= as);
    return low + std::min(m, as + 1) - 2;
}

// Builds the cells of a numbered block. False at the capacities.
bool buildColumns(const BlockRecord& b) {
    constexpr int Di[5] = {0, 0, 1, 0, -1}, Dj[5] = {0, -1, 0, 1, 0};
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            const int a = zval[i][j][0] > 0 ? activeij[i][j] : 0;
            for (int m = 2; m <= a + 1; ++m) {
                const int c = MGcell[i][j][m];
                if (c >= cellCapacity()) return false;
                NewCell = NewCellRecord();
                for (int corner = 1; corner <= 4; ++corner) {
                    const int gi = i + CornerDi[corner], gj = j + CornerDj[corner];
                    NewCell.x[corner] = NewCell.x[corner + 4] = Xgrid[gi][gj];
                    NewCell.y[corner] = NewCell.y[corner + 4] = Ygrid[gi][gj];
                    NewCell.z[corner] = cornerLevel(gi, gj, m, a, false);
                    NewCell.z[corner + 4] = cornerLevel(gi, gj, m, a, true);
                }
                bool faceToFace[5] = {false};
                for (int side = SideSouth; side <= SideWest; ++side) {
                    const int ni = i + Di[side], nj = j + Dj[side];
                    const int as = cellsOf(b, ni, nj);
                    NewCell.cell[side] =
                        as > 0 ? sideNeighbour(m, a, as, static_cast<int>(zval[ni][nj][0]), faceToFace[side]) : 0;
                }
                NewCell.cell[SideBottom] = MGcell[i][j][m - 1];
                NewCell.cell[SideTop] = MGcell[i][j][m + 1];
                stageSharedFaces(b, i, j, m == 2);
                if (!faceToFace[SideWest]) NewCell.face[SideWest] = 0;
                if (!faceToFace[SideSouth]) NewCell.face[SideSouth] = 0;
                buildCell(b, c, i, j, m, false);
                NoCells = std::max(NoCells, c);
                if (capacityReached()) return false;
            }
        }
    return true;
}

// The top cell of each column lists the cells of a deeper neighbour column
// that face it; the faces name it back and its own face names the middle one.
void listFacingCells(const BlockRecord& b) {
    const ListSide sides[4] = {{SideSouth, 0, -1, CnoSouth, CnbSouth, Csurfs, Csurfn, false},
                               {SideEast, 1, 0, CnoEast, CnbEast, Csurfe, Csurfw, true},
                               {SideNorth, 0, 1, CnoNorth, CnbNorth, Csurfn, Csurfs, true},
                               {SideWest, -1, 0, CnoWest, CnbWest, Csurfw, Csurfe, false}};
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            if (zval[i][j][0] <= 0) continue;
            const int a = activeij[i][j];
            const int t = MGcell[i][j][a + 1];
            for (const ListSide& s : sides) {
                const int ni = i + s.di, nj = j + s.dj;
                const int an = cellsOf(b, ni, nj);
                if (an <= a || zval[ni][nj][0] <= 0) continue;
                const int count = std::min(an - a + 1, nk - 1);
                s.count[t] = count;
                const int first = MGcell[ni][nj][a + 1];
                for (int e = 0; e < count; ++e) {
                    const int listed = first + e;
                    s.list[t][e] = listed;
                    const int f = s.theirFace[listed];
                    if (f <= 0) continue;
                    (s.ownHoldsFirst ? Fcell1 : Fcell2)[f] = t;
                }
                const int own = s.ownFace[t];
                if (own <= 0) continue;
                (s.ownHoldsFirst ? Fcell2 : Fcell1)[own] = s.list[t][count / 2];
                Fkind[own] = 1;
            }
        }
}

}  // namespace

int generateNonConformalColumns() {
    if (!CnoSouth || !CnoEast || !CnoNorth || !CnoWest || !CnbSouth || !CnbEast || !CnbNorth || !CnbWest) {
        logPrintf("Error: the non-conformal grid (F 137) has no neighbour-list arrays: F 137 was 0 when the arrays "
                  "were allocated\n");
        return -1;
    }
    for (int n = 1; n <= NoBlocks; ++n) {
        BlockRecord& b = BlockTable[n];
        if (!generatedBlock(b)) continue;
        b.cellstart = NoCells + 1;
        b.surfstart = NoSurfaces + 1;
        b.pointstart = NoPoints + 1;
        if (b.interpolate == 1) {
            countCells(b);
            int last = NoCells;
            for (int j = b.jstart; j <= b.jend; ++j)
                for (int i = b.istart; i <= b.iend; ++i) {
                    const int a = activeij[i][j];
                    zval[i][j][0] = a > 0 ? last + 1 : 0;
                    for (int m = 2; m <= a + 1; ++m) MGcell[i][j][m] = ++last;
                }
            if (!buildColumns(b)) return capacityOverflow();
        }
        b.cellend = NoCells;
        b.surfend = NoSurfaces;
        b.pointend = NoPoints;
        b.active = 1;
    }
    for (int n = 1; n <= NoBlocks; ++n)
        if (generatedBlock(BlockTable[n])) listFacingCells(BlockTable[n]);
    return 0;
}
