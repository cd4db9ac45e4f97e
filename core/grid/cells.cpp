#include "core/grid/cells.h"

#include "core/grid/cell_sides.h"
#include "core/input/unstructured_allocation.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace {

// Order in which makeCell visits the corners of a new face (fixes the point numbers).
constexpr int PairOrder[7][4] = {{0, 0, 0, 0}, {1, 2, 5, 6}, {2, 3, 6, 7}, {3, 4, 7, 8},
                                 {1, 4, 5, 8}, {1, 2, 3, 4}, {5, 6, 7, 8}};
// Bottom corners that end each lateral side, as connectNeighbour walks them.
constexpr int SideEnds[5][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};

constexpr int South = SideSouth, East = SideEast, North = SideNorth, West = SideWest, Bottom = SideBottom,
              Top = SideTop;

// The generators check the capacities after each cell; one cell may add up to
// six faces and eight points beyond that check, which the allocation's slack holds.
void assertInside(int c) {
    (void)c;
    assert(c > 0 && c < MaxCeller + UnstructuredSlack);
    assert(NoSurfaces < MaxFlater + UnstructuredSlack);
    assert(NoPoints < MaxPoints + UnstructuredSlack);
}

// Corner points taken from the faces shared with neighbours; a later side
// overwrites an earlier one.
void takeSharedPoints(int P[9]) {
    for (int side = South; side <= Top; ++side) {
        const int f = NewCell.face[side];
        if (f <= 0) continue;
        for (int m = 0; m < 4; ++m) P[SlotCorners[side][m]] = facePoint(m)[f];
    }
}

int newPoint(int corner) {
    ++NoPoints;
    assert(NoPoints < MaxPoints + UnstructuredSlack);
    Px[NoPoints] = NewCell.x[corner];
    Py[NoPoints] = NewCell.y[corner];
    Pz[NoPoints] = NewCell.z[corner];
    return NoPoints;
}

// A new face of cell c on `side`, its missing corner points made in `order`.
int newFace(int c, int side, int P[9], const int order[4]) {
    ++NoSurfaces;
    assert(NoSurfaces < MaxFlater + UnstructuredSlack);
    const int f = NoSurfaces;
    faceOf(side)[c] = f;
    Fcell1[f] = holdsFirstSlot(side) ? c : 0;
    Fcell2[f] = holdsFirstSlot(side) ? 0 : c;
    for (int m = 0; m < 4; ++m)
        if (P[order[m]] == 0) P[order[m]] = newPoint(order[m]);
    for (int m = 0; m < 4; ++m) facePoint(m)[f] = P[SlotCorners[side][m]];
    return f;
}

// A shared lateral face takes c into its empty first slot, else its second.
void shareFace(int c, int side, int f) {
    faceOf(side)[c] = f;
    if (Fcell1[f] == 0)
        Fcell1[f] = c;
    else
        Fcell2[f] = c;
}

void finishCell(int c, const int P[9]) {
    for (int corner = 1; corner <= 8; ++corner) cornerPoint(corner)[c] = P[corner];
    for (int side = South; side <= Top; ++side) neighbourOf(side)[c] = NewCell.cell[side];
    assertInside(c);
}

bool noHeight(int n) { return NewCell.z[4 + n] - NewCell.z[n] < 1e-8; }

// Whether point p lies at the staged corner n (1..8) of NewCell.
bool atCorner(int p, int n) {
    if (p < 1 || p > NoPoints) return false;
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-8 * (1.0 + std::fabs(b)); };
    return near(Px[p], NewCell.x[n]) && near(Py[p], NewCell.y[n]) && near(Pz[p], NewCell.z[n]);
}

}  // namespace

int makeCell(int c) {
    assertInside(c);
    int P[9] = {0};
    takeSharedPoints(P);
    if (Fint(299) > 0)
        for (int n = 1; n <= 4; ++n)
            if (noHeight(n)) P[4 + n] = P[n];
    for (int side = South; side <= Top; ++side) {
        const int f = NewCell.face[side];
        if (f >= 1)
            shareFace(c, side, f);
        else
            newFace(c, side, P, PairOrder[side]);
    }
    finishCell(c, P);
    return 0;
}

int makeCellIndexed(int c, int i, int j, int k) {
    assertInside(c);
    assert(i >= 1 && i <= ni + 1 && j >= 1 && j <= nj + 1 && k >= 1 && k <= std::max(Fint(168), nk));
    int P[9] = {0};
    takeSharedPoints(P);
    if (Fint(299) > 0)
        for (int n = 1; n <= 4; ++n)
            if (P[n] > 0 && noHeight(n)) P[4 + n] = P[n];

    // Top corners shared diagonally with the neighbour columns' cells one
    // level up, each where that point lies at this cell's top corner: on a
    // steep step the neighbour's cell one level up can be its lowest, whose
    // bottom corners sit on the bed below this cell's top (a cell of negative
    // height).
    auto shareAt = [&P](int corner, int point) {
        if (atCorner(point, corner)) P[corner] = point;
    };
    if (NewCell.face[West] == 0) {
        const int up = MGcell[i - 1][j][k + 1];
        if (up != 0 && P[5] == 0 && P[8] == 0) {
            shareAt(5, Cpoint2[up]);
            shareAt(8, Cpoint3[up]);
        }
    }
    if (NewCell.face[South] == 0) {
        const int up = MGcell[i][j - 1][k + 1];
        if (up != 0 && P[5] == 0 && P[6] == 0) {
            shareAt(5, Cpoint4[up]);
            shareAt(6, Cpoint3[up]);
        }
    }

    if (Fint(64) == 2) {
        // Corners of a neighbour column lying at or below this cell's bed are
        // taken over, with the corner above them.
        auto firstCellAbove = [&](int ci, int cj) {
            for (int kk = k; kk <= nk; ++kk)
                if (MGcell[ci][cj][kk] != 0) return MGcell[ci][cj][kk];
            return 0;
        };
        if (NewCell.face[South] == 0) {
            const int s = firstCellAbove(i, j - 1);
            if (s != 0) {
                if (P[1] == 0 && Pz[Cpoint4[s]] - NewCell.z[1] < 1e-8) P[1] = P[5] = Cpoint4[s];
                if (P[2] == 0 && Pz[Cpoint3[s]] - NewCell.z[2] < 1e-8) P[2] = P[6] = Cpoint3[s];
            }
        }
        if (NewCell.face[West] == 0) {
            const int w = firstCellAbove(i - 1, j);
            if (w != 0) {
                if (P[1] == 0 && Pz[Cpoint2[w]] - NewCell.z[1] < 1e-8) P[1] = P[5] = Cpoint2[w];
                if (P[4] == 0 && Pz[Cpoint3[w]] - NewCell.z[4] < 1e-8) P[4] = P[8] = Cpoint3[w];
            }
        }
        if (MGcell[i][j][k - 1] == 0) {
            // Lowest cell: its bottom face first, then edges without height collapse.
            NewCell.face[Bottom] = newFace(c, Bottom, P, SlotCorners[Bottom]);
            for (int n = 1; n <= 4; ++n)
                if (noHeight(n)) P[4 + n] = P[n];
        }
    }

    for (int side = South; side <= Top; ++side) {
        const int f = NewCell.face[side];
        if (f >= 1) {
            if (side == Bottom) {
                faceOf(side)[c] = f;
                Fcell2[f] = c;
            } else if (side == Top) {
                faceOf(side)[c] = f;
                Fcell1[f] = c;
            } else {
                shareFace(c, side, f);
            }
        } else {
            newFace(c, side, P, SlotCorners[side]);
        }
    }
    finishCell(c, P);
    return 0;
}

int sidesCoincide(double xa, double xb, double xc, double xd, double ya, double yb, double yc, double yd) {
    const double t = Freal(191);
    if (std::fabs(xa - xc) < t && std::fabs(ya - yc) < t && std::fabs(xb - xd) < t && std::fabs(yb - yd) < t)
        return 1;
    if (std::fabs(xa - xd) < t && std::fabs(ya - yd) < t && std::fabs(xb - xc) < t && std::fabs(yb - yc) < t)
        return 2;
    return 0;
}

// ---------------------------------------------------------------------------
// connectNeighbour

namespace {

// The positional index of top-cell sides: every side of every top cell is
// filed under the bucket of each of its two ends. A matching side has one end
// within F 191 of pa, so it lies in one of the 3 x 3 buckets around pa. The
// candidates are then tested exactly as the full scan tests them. The entries
// live in the case table FreeSides; without room there the joins scan in full.
bool entryBefore(const FreeSideEntry& a, const FreeSideEntry& b) { return a.bx != b.bx ? a.bx < b.bx : a.by < b.by; }

struct FreeSideIndex {
    bool built = false;
    int indexedCells = 0;  // cells 1..indexedCells are in the index
    double x0 = 0, y0 = 0, h = 1;
    FreeSideEntry* entries = nullptr;
    std::size_t count = 0;
} SideIndex;

// Elements of a one-index case table, 0 when it does not exist.
std::size_t tableSize(const char* name) {
    std::size_t e[4] = {};
    return unstructuredArrayExtents(name, e) == 1 ? e[0] : 0;
}

// The buckets span at most about 1e9 across the grid's points, so their
// numbers (and one more on each side) fit an int.
bool bucketOf(double x, double y, int& bx, int& by) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const double fx = std::floor((x - SideIndex.x0) / SideIndex.h);
    const double fy = std::floor((y - SideIndex.y0) / SideIndex.h);
    if (std::fabs(fx) > 2e9 || std::fabs(fy) > 2e9) return false;
    bx = static_cast<int>(fx);
    by = static_cast<int>(fy);
    return true;
}

// Side `side2` of cell c2 is free and meets the side pa-pb.
bool qualifies(int c2, int side2, int pa, int pb) {
    if (neighbourOf(side2)[c2] != 0) return false;
    const int q1 = cornerPoint(SideEnds[side2][0])[c2], q2 = cornerPoint(SideEnds[side2][1])[c2];
    return sidesCoincide(Px[pa], Px[pb], Px[q1], Px[q2], Py[pa], Py[pb], Py[q1], Py[q2]) != 0;
}

bool topCellInRange(int c2, int c) { return c2 != c && c2 >= CellFirst && c2 <= CellLast && Ccellt[c2] == 0; }

// The first match in cell order, then side order south, east, north, west.
bool findMatch(int pa, int pb, int c, int& c2, int& side2) {
    if (!SideIndex.built) {
        for (int cand = CellFirst; cand <= CellLast; ++cand) {
            if (cand == c || Ccellt[cand] != 0) continue;
            for (int s = South; s <= West; ++s)
                if (qualifies(cand, s, pa, pb)) {
                    c2 = cand;
                    side2 = s;
                    return true;
                }
        }
        return false;
    }
    long best = -1;  // cell * 8 + side: the smallest is the scan's first match
    if (Freal(191) > 0) {
        int bx, by;
        if (bucketOf(Px[pa], Py[pa], bx, by)) {
            const FreeSideEntry* const first = SideIndex.entries;
            const FreeSideEntry* const last = SideIndex.entries + SideIndex.count;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const FreeSideEntry key{bx + dx, by + dy, 0, 0};
                    auto range = std::equal_range(first, last, key, entryBefore);
                    for (auto it = range.first; it != range.second; ++it) {
                        const long code = static_cast<long>(it->cell) * 8 + it->side;
                        if (best >= 0 && code >= best) continue;
                        if (topCellInRange(it->cell, c) && qualifies(it->cell, it->side, pa, pb)) best = code;
                    }
                }
        }
    }
    // Cells made after the index was built are scanned in full.
    if (best < 0)
        for (int cand = std::max(CellFirst, SideIndex.indexedCells + 1); cand <= CellLast && best < 0; ++cand) {
            if (cand == c || Ccellt[cand] != 0) continue;
            for (int s = South; s <= West; ++s)
                if (qualifies(cand, s, pa, pb)) {
                    best = static_cast<long>(cand) * 8 + s;
                    break;
                }
        }
    if (best < 0) return false;
    c2 = static_cast<int>(best / 8);
    side2 = static_cast<int>(best % 8);
    return true;
}

// The cell's own face on a joined side names both cells: the cell keeps its
// slot and the other cell takes the other one.
void linkFace(int cell, int side, int other) {
    const int f = faceOf(side)[cell];
    if (side == East || side == North) {
        Fcell1[f] = cell;
        Fcell2[f] = other;
    } else {
        Fcell1[f] = other;
        Fcell2[f] = cell;
    }
}

void joinCells(int c1, int side1, int c2, int side2) {
    neighbourOf(side2)[c2] = c1;
    neighbourOf(side1)[c1] = c2;
    linkFace(c2, side2, c1);
    linkFace(c1, side1, c2);
}

// Entry n of ConnectingSurfaces: first the face of the cell lying west or
// south (joined on its east or north side), then the other one.
void recordPair(int n, int c1, int side1, int c2, int side2) {
    const int f1 = faceOf(side1)[c1], f2 = faceOf(side2)[c2];
    const bool secondLiesWest = side2 == East || side2 == North;
    ConnectingSurfaces[n][0] = secondLiesWest ? f2 : f1;
    ConnectingSurfaces[n][1] = secondLiesWest ? f1 : f2;
}

bool joinsUnequalColumns() {
    const int v = Fint(64);
    return (v >= 8 && v <= 13) || (v >= 30 && v <= 40) || v >= 100;
}

}  // namespace

void buildFreeSideIndex() {
    SideIndex = FreeSideIndex();
    // Room for both ends of the four sides of every top cell, or no index.
    const std::size_t room = FreeSides ? tableSize("FreeSides") : 0;
    std::size_t topCells = 0;
    for (int c = 1; c <= NoCells; ++c) topCells += Ccellt[c] == 0;
    if (topCells == 0 || 8 * topCells > room) return;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    bool any = false;
    for (int p = 1; p <= NoPoints; ++p) {
        if (!std::isfinite(Px[p]) || !std::isfinite(Py[p])) continue;
        if (!any) {
            xmin = xmax = Px[p];
            ymin = ymax = Py[p];
            any = true;
        }
        xmin = std::min(xmin, Px[p]);
        xmax = std::max(xmax, Px[p]);
        ymin = std::min(ymin, Py[p]);
        ymax = std::max(ymax, Py[p]);
    }
    // Buckets twice the tolerance (so two ends closer than it are never more
    // than one bucket apart, whatever the rounding), and at most about 1e9
    // across the grid.
    const double extent = std::max(xmax - xmin, ymax - ymin);
    SideIndex.x0 = xmin;
    SideIndex.y0 = ymin;
    SideIndex.h = std::max({2 * Freal(191), extent * 1e-9, 1e-12});
    SideIndex.built = true;
    SideIndex.indexedCells = NoCells;
    SideIndex.entries = FreeSides;
    std::size_t n = 0;
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellt[c] != 0) continue;
        for (int s = South; s <= West; ++s)
            for (int end = 0; end < 2; ++end) {
                const int p = cornerPoint(SideEnds[s][end])[c];
                FreeSideEntry e{0, 0, c, s};
                if (bucketOf(Px[p], Py[p], e.bx, e.by)) FreeSides[n++] = e;
            }
    }
    SideIndex.count = n;
    std::sort(FreeSides, FreeSides + n, entryBefore);
}

void dropFreeSideIndex() { SideIndex = FreeSideIndex(); }

int connectNeighbour(int pa, int pb, int c, int side) {
    if (side < South || side > West) return 0;
    int c2 = 0, side2 = 0;
    if (!findMatch(pa, pb, c, c2, side2)) return 0;

    int c1 = c;
    for (int levels = 0;; ++levels) {
        joinCells(c1, side, c2, side2);
        ++NoConnections;
        if (NoConnections >= Fint(65, 5)) {
            logPrintf("Error, increase 5th integer on F 65 data set, now at: %d\n", NoConnections);
            return -47;
        }
        recordPair(NoConnections, c1, side, c2, side2);
        if (Ccellb[c1] == 0 || Ccellb[c2] == 0 || levels > NoCells) break;
        c1 = Ccellb[c1];
        c2 = Ccellb[c2];
    }

    // Columns of different lengths: the lowest cells are joined instead of
    // the last pair, and the longer column's cells between keep no neighbour.
    if (joinsUnequalColumns() && (Ccellb[c1] != 0 || Ccellb[c2] != 0)) {
        const bool firstLonger = Ccellb[c1] != 0;
        const int longCell = firstLonger ? c1 : c2, longSide = firstLonger ? side : side2;
        neighbourOf(longSide)[longCell] = 0;
        const int f = faceOf(longSide)[longCell];
        if (longSide == East || longSide == North)
            Fcell2[f] = 0;
        else
            Fcell1[f] = 0;
        int lowest = longCell;
        for (int steps = 0; Ccellb[lowest] != 0 && steps <= NoCells; ++steps) lowest = Ccellb[lowest];
        if (firstLonger)
            c1 = lowest;
        else
            c2 = lowest;
        joinCells(c1, side, c2, side2);
        recordPair(NoConnections, c1, side, c2, side2);
    }
    return 1;
}

int joinFreeSides(int first, int last) {
    buildFreeSideIndex();
    int result = 0;
    for (int c = std::max(first, 1); c <= last && result == 0; ++c) {
        if (Ccellt[c] != 0) continue;
        for (int side = South; side <= West && result == 0; ++side)
            if (neighbourOf(side)[c] == 0 &&
                connectNeighbour(cornerPoint(SideEnds[side][0])[c], cornerPoint(SideEnds[side][1])[c], c, side) < 0)
                result = -47;
    }
    dropFreeSideIndex();
    return result;
}

// ---------------------------------------------------------------------------
// connectBlockSides

namespace {

// A column's cells below its top cell with their levels, in case tables of
// `room` entries.
struct JoinColumn {
    int* cells;
    double* levels;
    std::size_t room;
    std::size_t count = 0;
};

// Arc-length station of each column j = jstart..jend along grid line `line`
// into s: the length from grid point jstart - 1 to the middle of the
// column's segment. False when the table has no room for the block's columns.
bool stations(const BlockRecord& b, int line, double* s, std::size_t room) {
    if (!s || static_cast<std::size_t>(b.jend - b.jstart + 1) > room) return false;
    double along = 0;
    for (int j = b.jstart; j <= b.jend; ++j) {
        const double len = std::hypot(Xgrid[line][j] - Xgrid[line][j - 1], Ygrid[line][j] - Ygrid[line][j - 1]);
        s[j - b.jstart] = along + 0.5 * len;
        along += len;
    }
    return true;
}

// The cells of column (i, j) below its top cell with their levels: the mean of
// grid levels m + 1 and m + 2 at the column's grid points (i, j - 1) and (i, j).
// False for a column with more cells than the tables hold.
bool columnLevels(int i, int j, JoinColumn& col) {
    col.count = 0;
    int c = static_cast<int>(zval[i][j][0]);
    if (c <= 0 || c > NoCells) return true;
    std::size_t n = 0;
    for (int steps = 0; c != 0 && steps <= NoCells; ++steps) {
        if (n == col.room) return false;
        col.cells[n++] = c;
        c = Ccellt[c];
    }
    col.count = n - 1;  // the top cell is not joined
    for (std::size_t m = 0; m < col.count; ++m) {
        const int k1 = std::min(static_cast<int>(m) + 1, nk + 1), k2 = std::min(static_cast<int>(m) + 2, nk + 1);
        col.levels[m] = 0.25 * (zval[i][j - 1][k1] + zval[i][j - 1][k2] + zval[i][j][k1] + zval[i][j][k2]);
    }
    return true;
}

// Index of the value nearest to v among values[0..n) (the first of equal ones).
std::size_t nearest(const double* values, std::size_t n, double v) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < n; ++k)
        if (std::fabs(values[k] - v) < std::fabs(values[best] - v)) best = k;
    return best;
}

}  // namespace

void connectBlockSides() {
    const int mode = Fint(348);
    if ((mode != 1 && mode != 2) || NoBlocks < 2) return;
    const BlockRecord& b1 = BlockTable[1];
    const BlockRecord& b2 = BlockTable[2];
    if (checkBlockBounds(b1) != 0 || checkBlockBounds(b2) != 0) return;
    const BlockRecord& A = mode == 1 ? b1 : b2;
    const BlockRecord& B = mode == 1 ? b2 : b1;
    const int iA = mode == 1 ? b1.iend : b2.istart;
    const int iB = mode == 1 ? b2.istart : b1.iend;
    if (A.jend < A.jstart || B.jend < B.jstart) return;
    const std::size_t nB = B.jend - B.jstart + 1;

    const std::size_t stationRoom = std::min(tableSize("JoinStationsA"), tableSize("JoinStationsB"));
    const std::size_t levelRoom = std::min({tableSize("JoinCellsA"), tableSize("JoinCellsB"), tableSize("JoinLevelsA"),
                                            tableSize("JoinLevelsB")});
    if (!JoinCellsA || !JoinCellsB || !JoinLevelsA || !JoinLevelsB || levelRoom == 0 ||
        !stations(A, iA, JoinStationsA, stationRoom) || !stations(B, iB - 1, JoinStationsB, stationRoom)) {
        logPrintf("Error: the sides of blocks 1 and 2 are longer than the tables of G 1, they are not joined (F 348)\n");
        return;
    }

    JoinColumn a{JoinCellsA, JoinLevelsA, levelRoom};
    JoinColumn b{JoinCellsB, JoinLevelsB, levelRoom};
    bool tooTall = false;
    for (int j = A.jstart; j <= A.jend; ++j) {
        const int jB = B.jstart + static_cast<int>(nearest(JoinStationsB, nB, JoinStationsA[j - A.jstart]));
        if (!columnLevels(iA, j, a) || !columnLevels(iB, jB, b)) {
            tooTall = true;
            continue;
        }
        if (a.count == 0 || b.count == 0) continue;
        for (std::size_t m = 0; m < a.count; ++m) {
            const int cb = b.cells[nearest(b.levels, b.count, a.levels[m])];
            Ccelle[a.cells[m]] = cb;
            Fcell2[Csurfe[a.cells[m]]] = cb;
        }
        for (std::size_t m = 0; m < b.count; ++m) {
            const int ca = a.cells[nearest(a.levels, a.count, b.levels[m])];
            Ccellw[b.cells[m]] = ca;
            Fcell1[Csurfw[b.cells[m]]] = ca;
        }
    }
    if (tooTall)
        logPrintf("Error: a column at the joined sides of blocks 1 and 2 has more cells than G 1 levels, it is not joined (F 348)\n");
}
