// The level routines of the finishing steps: outflow and edge levels, the
// smoothing variants, the cross-section minimum levels, the dry-level limit
// and the smoothing around dry columns.
#include <algorithm>
#include <cmath>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_blocks.h"
#include "core/surface/reference_level.h"
#include "core/surface/surface_finish.h"

namespace {

// Grid points inside the grid-point range of a block.
bool inBlockPoints(const BlockRecord& r, int i, int j) {
    return i >= r.istart - 1 && i <= r.iend && j >= r.jstart - 1 && j <= r.jend;
}

double& level(int i, int j) { return zval[i][j][nk]; }
double& copyLevel(int i, int j) { return zval[i][j][nk + 1]; }

void setBoth(int i, int j, double z) {
    zval[i][j][nk] = z;
    zval[i][j][nk + 1] = z;
}

void raiseBoth(int i, int j, double z) {
    if (zval[i][j][nk] < z) zval[i][j][nk] = z;
    zval[i][j][nk + 1] = zval[i][j][nk];
}

bool hasCells(int i, int j) { return columnBottom(i, j) != 0; }

// The lowest cell of the column holding the top cell of face f, or 0 when
// the face's cell (Fcell1, else Fcell2) is not a top cell.
int faceColumnBottom(int f) {
    const int c = faceCell(f);
    if (!c || Ccellt[c] != 0) return 0;
    return lowestOf(c);
}

// A column of a discharge group's face: its lowest cell, its indexes and
// its block (by the bed-cell ranges). False when there is none.
struct FaceColumn {
    int cell, i, j, block;
};

bool faceColumn(int f, FaceColumn& col) {
    if (!Bkooi || !Bkooj || !Cbedcell) return false;
    const int c = faceColumnBottom(f);
    if (c == 0) return false;
    const int b = Cbedcell[c];
    if (b < 1 || b > NoBedCells) return false;
    col.cell = c;
    col.i = Bkooi[b];
    col.j = Bkooj[b];
    col.block = 0;
    for (int h = 1; h <= lastBlockRecord(); ++h)
        if (BlockTable[h].bedstart <= b && b <= BlockTable[h].bedend) {
            col.block = h;
            break;
        }
    // The edge points (i-1, j-1) .. (i, j) must be grid points of the arrays.
    return col.block > 0 && inPlan(col.i - 1, col.j - 1) && inPlan(col.i, col.j);
}

const DischargeGroup* groupOf(int g) {
    if (!DischargeGroups || g < 1 || g >= NoDischargeGroups) return nullptr;
    return &DischargeGroups[g];
}

int faceCount(const DischargeGroup& d) { return std::clamp(d.surfno, 0, MaxGroupFaces); }

// The four sides of the face column (i, j) with lowest cell c. A side is open
// when c has no neighbour there; its two grid points are (ai, aj) and
// (bi, bj), and (di, dj) steps from them across the grid lines behind the side.
enum Side { East, West, North, South };
constexpr Side Sides[] = {East, West, North, South};

struct SidePoints {
    int ai, aj, bi, bj, di, dj;
};

SidePoints sidePoints(Side s, int i, int j) {
    switch (s) {
    case East: return {i, j, i, j - 1, -1, 0};
    case West: return {i - 1, j, i - 1, j - 1, 1, 0};
    case North: return {i, j, i - 1, j, 0, -1};
    default: return {i, j - 1, i - 1, j - 1, 0, 1};
    }
}

int neighbour(int c, Side s) {
    switch (s) {
    case East: return Ccelle[c];
    case West: return Ccellw[c];
    case North: return Ccelln[c];
    default: return Ccells[c];
    }
}

bool openSide(int c, Side s) { return neighbour(c, s) == 0; }

// --- F 187 -------------------------------------------------------------------

// Dry: the column's lowest cell has no bed cell (a column without cells
// included). Outside the arrays a column is neither dry nor wet.
enum class Wetness { Outside, Dry, Wet };

Wetness wetness(int i, int j) {
    if (!inPlan(i, j)) return Wetness::Outside;
    const int c = columnBottom(i, j);
    if (!c || !Cbedcell || Cbedcell[c] <= 0) return Wetness::Dry;
    return Wetness::Wet;
}

// (a, b) take the levels of (c, d), each a grid point (i, j).
bool copyPair(int ai, int aj, int bi, int bj, int ci, int cj, int di, int dj) {
    if (!inPlan(ai, aj) || !inPlan(bi, bj) || !inPlan(ci, cj) || !inPlan(di, dj)) return false;
    setBoth(ai, aj, level(ci, cj));
    setBoth(bi, bj, level(di, dj));
    return true;
}

void dryWetEdges() {
    for (int h = 1; h <= lastBlockRecord(); ++h) {
        if (!isLevelBlock(h)) continue;
        const BlockRecord& r = BlockTable[h];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int k = r.jstart - 1; k <= r.jend; ++k) {
                if (!hasCells(i, k)) continue;
                const Wetness n = wetness(i, k + 1), s = wetness(i, k - 1);
                const Wetness e = wetness(i + 1, k), w = wetness(i - 1, k);
                if (n == Wetness::Dry && s == Wetness::Wet && copyPair(i, k, i - 1, k, i, k - 1, i - 1, k - 1)) continue;
                if (s == Wetness::Dry && n == Wetness::Wet && copyPair(i, k - 1, i - 1, k - 1, i, k, i - 1, k)) continue;
                if (e == Wetness::Dry && w == Wetness::Wet && copyPair(i, k, i, k - 1, i - 1, k, i - 1, k - 1)) continue;
                if (w == Wetness::Dry && e == Wetness::Wet) copyPair(i - 1, k, i - 1, k - 1, i, k, i, k - 1);
            }
    }
}

// The open sides of the reference group's columns at z; n grid lines behind
// each raised to at least z (inside the block only).
void referenceEdges(double z, int n) {
    const DischargeGroup* d = groupOf(Gint(6, 3));
    if (!d) return;
    for (int p = 0; p < faceCount(*d); ++p) {
        FaceColumn col;
        if (!faceColumn(d->surflist[p], col)) continue;
        const int c = col.cell, i = col.i, j = col.j;
        const BlockRecord& r = BlockTable[col.block];
        auto raisePoint = [&](int pi, int pj) {
            if (inBlockPoints(r, pi, pj) && inPlan(pi, pj)) raiseBoth(pi, pj, z);
        };
        for (Side s : Sides) {
            if (!openSide(c, s)) continue;
            const SidePoints e = sidePoints(s, i, j);
            setBoth(e.ai, e.aj, z);
            setBoth(e.bi, e.bj, z);
            for (int m = 1; m <= n; ++m) {
                raisePoint(e.ai + m * e.di, e.aj + m * e.dj);
                raisePoint(e.bi + m * e.di, e.bj + m * e.dj);
            }
        }
    }
}

// F 187 100 and 101: the east edge of the reference group's columns at z, the
// four lines upstream blended towards it. The blend reads lines i-1..i-4
// (101 also i-5) and is left out where those are not all in the block.
void blendedOutflowEdge(double z, bool fromFifthLine) {
    const DischargeGroup* d = groupOf(Gint(6, 3));
    if (!d) return;
    const int reach = fromFifthLine ? 5 : 4;
    for (int p = 0; p < faceCount(*d); ++p) {
        FaceColumn col;
        if (!faceColumn(d->surflist[p], col) || !openSide(col.cell, East)) continue;
        const int i = col.i, j = col.j;
        setBoth(i, j, z);
        setBoth(i, j - 1, z);
        if (i - reach < BlockTable[col.block].istart - 1 || i - reach < 0) continue;
        const double e = (0.2 * j) * (0.2 * j);
        for (int m = 1; m <= 4; ++m)
            for (int jj : {j, j - 1}) {
                const double base = fromFifthLine ? level(i - 5, jj) : level(i - m, jj);
                setBoth(i - m, jj, e * base + (1.0 - e) * z);
            }
    }
}

// F 187 -1: the open sides of inflow group 1 kept at least 1.0001 d0 above the bed.
void inflowMinimumDepth() {
    const DischargeGroup* d = groupOf(1);
    if (!d || d->inflow != 1) return;
    const double d0 = Freal(94, 1);
    auto raiseAboveBed = [&](int i, int j) { raiseBoth(i, j, zval[i][j][1] + 1.0001 * d0); };
    for (int p = 0; p < faceCount(*d); ++p) {
        FaceColumn col;
        if (!faceColumn(d->surflist[p], col)) continue;
        const int c = col.cell;
        const bool ns = Ccelln[c] > 0 && Ccells[c] > 0, ew = Ccelle[c] > 0 && Ccellw[c] > 0;
        for (Side s : Sides) {
            // Only a side whose two perpendicular neighbours exist.
            if (!openSide(c, s) || !(s == East || s == West ? ns : ew)) continue;
            const SidePoints e = sidePoints(s, col.i, col.j);
            raiseAboveBed(e.ai, e.aj);
            raiseAboveBed(e.bi, e.bj);
        }
    }
}

// --- F 154 -------------------------------------------------------------------

void copyToSecond(const BlockRecord& r) {
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) copyLevel(i, j) = level(i, j);
}

// Relaxed towards the mean of its neighbours, read from and written to the
// copy (neighbours already done count with their new value), stored at both.
void relaxCopy(int i, int j, double w, double mean) {
    const double z = (1.0 - w) * copyLevel(i, j) + w * mean;
    setBoth(i, j, z);
}

void smoothFivePoint(const BlockRecord& r, double w, bool edges) {
    copyToSecond(r);
    const int i0 = r.istart - 1, i1 = r.iend, j0 = r.jstart - 1, j1 = r.jend;
    for (int i = r.istart; i <= i1 - 1; ++i) {
        for (int j = r.jstart; j <= j1 - 1; ++j)
            relaxCopy(i, j, w,
                      0.25 * (copyLevel(i - 1, j) + copyLevel(i, j - 1) + copyLevel(i + 1, j) + copyLevel(i, j + 1)));
        relaxCopy(i, j0, w, 0.5 * (copyLevel(i - 1, j0) + copyLevel(i + 1, j0)));
        relaxCopy(i, j1, w, 0.5 * (copyLevel(i - 1, j1) + copyLevel(i + 1, j1)));
    }
    if (edges) {
        for (int j = r.jstart; j <= j1 - 1; ++j) relaxCopy(i0, j, w, 0.5 * (copyLevel(i0, j - 1) + copyLevel(i0, j + 1)));
        copyLevel(i0, j0) = (1.0 - w) * copyLevel(i0, j0) + w * copyLevel(i0, r.jstart);
        for (int j = r.jstart; j <= j1 - 1; ++j) relaxCopy(i1, j, w, 0.5 * (copyLevel(i1, j - 1) + copyLevel(i1, j + 1)));
    }
    if (j1 - 1 >= 0) copyLevel(i1, j1) = (1.0 - w) * copyLevel(i1, j1) + w * copyLevel(i1, j1 - 1);
}

void smoothWetPoints(const BlockRecord& r, double w, bool edges) {
    const int i0 = r.istart - 1, i1 = r.iend, j0 = r.jstart - 1, j1 = r.jend;
    for (int i = r.istart; i <= i1 - 1; ++i) {
        for (int j = r.jstart; j <= j1 - 1; ++j) {
            if (!hasCells(i, j) || !hasCells(i + 1, j) || !hasCells(i, j + 1) || !hasCells(i + 1, j + 1)) continue;
            relaxCopy(i, j, w,
                      0.25 * (copyLevel(i - 1, j) + copyLevel(i, j - 1) + copyLevel(i + 1, j) + copyLevel(i, j + 1)));
        }
        if (!edges) continue;
        if (hasCells(i, r.jstart) && hasCells(i + 1, r.jstart))
            relaxCopy(i, j0, w, 0.5 * (copyLevel(i - 1, j0) + copyLevel(i + 1, j0)));
        if (hasCells(i, j1) && hasCells(i + 1, j1))
            relaxCopy(i, j1, w, 0.5 * (copyLevel(i - 1, j1) + copyLevel(i + 1, j1)));
    }
    if (!edges) return;
    for (int j = r.jstart; j <= j1 - 1; ++j) {
        if (hasCells(r.istart, j) && hasCells(r.istart, j + 1))
            relaxCopy(i0, j, w, 0.5 * (copyLevel(i0, j - 1) + copyLevel(i0, j + 1)));
        if (hasCells(i1, j) && hasCells(i1, j + 1))
            relaxCopy(i1, j, w, 0.5 * (copyLevel(i1, j - 1) + copyLevel(i1, j + 1)));
    }
}

// F 154 5: a step towards the mean of the i-neighbours where the pressure
// under the top cell shows a level well below the cell top. Only columns
// with at least two cells have a cell under the top one to read.
void smoothByTopPressure(const BlockRecord& r, double w) {
    copyToSecond(r);
    for (int i = r.istart; i <= r.iend - 1; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            if (!hasCells(i, j)) continue;
            const int t = topOf(static_cast<int>(zval[i][j][0]));
            const int below = Ccellb[t];
            const double kd = Ckdist[t];
            if (!isCell(below) || !(kd > 0)) continue;
            const double p = Cpres[below];
            const double ratio = (1.5 * kd - p / 9810.0) / (1.5 * kd);
            double o = std::trunc(std::trunc(ratio) - 0.05);
            if (!(o > 0)) o = 0;
            const double h = std::trunc(std::trunc(0.5 * o) + w);
            copyLevel(i, j) = (1.0 - h) * level(i, j) + h * 0.5 * (level(i - 1, j) + level(i + 1, j));
        }
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) level(i, j) = copyLevel(i, j);
}

}  // namespace

void setOutflowLevels() {
    const DischargeGroup* d = groupOf(ReferenceGroup);
    if (!d || !zval) return;
    const int faces = faceCount(*d);
    for (int p = 0; p < faces; ++p) {
        FaceColumn col;
        if (!faceColumn(d->surflist[p], col)) continue;
        for (Side s : Sides) {
            if (!openSide(col.cell, s)) continue;
            const SidePoints e = sidePoints(s, col.i, col.j);
            level(e.ai, e.aj) = level(e.bi, e.bj) = GlobZRef;
        }
    }
    if (Fint(353) == 10) {
        for (int p = 0; p < faces; ++p) {
            FaceColumn col;
            if (!faceColumn(d->surflist[p], col) || !openSide(col.cell, East)) continue;
            const int i = col.i, j = col.j;
            // The transition reads line i-10: only where it lies in the block.
            if (i - 10 < BlockTable[col.block].istart - 1 || i - 10 < 0) continue;
            for (int jj : {j, j - 1})
                for (int k = 1; k <= 9; ++k) level(i - k, jj) = 0.1 * k * level(i - 10, jj) + (1.0 - 0.1 * k) * GlobZRef;
        }
    } else if (Fint(353) == 11 && NoBlocks >= 1) {
        const BlockRecord& r = BlockTable[1];
        const int ie = r.iend, iu = r.iend - 10;
        if (iu < r.istart - 1 || iu < 0 || !inPlan(ie, r.jend)) return;
        for (int j = std::max(r.jstart - 1, 0); j <= r.jend; ++j) {
            const double xe = Xgrid[ie][j], xu = Xgrid[iu][j];
            if (xe == xu) continue;
            const double ze = level(ie, j), zu = level(iu, j);
            const double a = (ze - zu) / ((xe - xu) * (xe - xu));
            for (int k = 1; k <= 9; ++k) {
                const double x = Xgrid[ie - k][j];
                level(ie - k, j) = ze + a * ((x - xu) * (x - xu) - (xe - xu) * (xe - xu));
            }
        }
    }
}

void extendEdgeLevels(double z) {
    if (!zval) return;
    const int n = Fint(187);
    if (n == 1) dryWetEdges();
    else if (n >= 2 && n <= 99) referenceEdges(z, n);
    else if (n == 100 || n == 101) blendedOutflowEdge(z, n == 101);
    else if (n == -1) inflowMinimumDepth();
}

void smoothSurfaceLevels() {
    if (!zval) return;
    const int variant = Fint(154, 1);
    const double w = Freal(154, 2);
    if (variant < 1 || variant > 5) return;
    for (int h = 1; h <= lastBlockRecord(); ++h) {
        if (!isLevelBlock(h)) continue;
        const BlockRecord& r = BlockTable[h];
        if (!inPlan(r.istart - 1, r.jstart - 1) || !inPlan(r.iend, r.jend)) continue;
        if (variant <= 2) smoothFivePoint(r, w, variant == 2);
        else if (variant <= 4) smoothWetPoints(r, w, variant == 4);
        else smoothByTopPressure(r, w);
    }
}

void raiseToSectionLevels() {
    if (!zval || !pointbed || !Bminwaterlevel || NoBlocks < 1) return;
    const BlockRecord& r = BlockTable[1];
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            if (!inPlan(i, j)) continue;
            double a = -1e20;
            for (const auto& q : {std::pair<int, int>{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}}) {
                if (!hasCells(q.first, q.second)) continue;
                const int b = pointbed[q.first][q.second];
                if (b < 1 || b > NoBedCells) continue;
                const double m = Bminwaterlevel[b];
                if (m >= -1e20) a = std::max(a, m);
            }
            if (a > -100) raiseBoth(i, j, a);
        }
}

void limitDryLevels() {
    if (!zval) return;
    const double d0 = Freal(94, 1);
    const double depthLimit = Freal(379, 2) * d0, turbulenceLimit = Freal(379, 3);
    for (int h = 1; h <= lastBlockRecord(); ++h) {
        if (!isLevelBlock(h)) continue;
        const BlockRecord& r = BlockTable[h];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                if (!inPlan(i, j)) continue;
                double s = 0;
                bool any = false;
                for (const auto& q : {std::pair<int, int>{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}}) {
                    if (!hasCells(q.first, q.second)) continue;
                    const double v = 300.0 * Ckinen[static_cast<int>(zval[q.first][q.second][0])];
                    s = any ? std::max(s, v) : v;
                    any = true;
                }
                const double bed = zval[i][j][1];
                if (any && s > 0 && s < turbulenceLimit && level(i, j) - bed < depthLimit)
                    level(i, j) = std::min(level(i, j), bed + 0.5 * d0);
            }
    }
}

void smoothDryEdges() {
    if (!zval || !f425ij || !pointbed || !Bcellb || NoBlocks < 1) return;
    const BlockRecord& r = BlockTable[1];
    if (!inPlan(r.istart - 1, r.jstart - 1) || !inPlan(r.iend, r.jend)) return;
    int** mark = f425ij;
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) mark[i][j] = 1;
    auto dry = [&](int i, int j) {
        const int b = pointbed[i][j];
        return b < 1 || b > NoBedCells || Bcellb[b] <= 0;
    };
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j)
            if (dry(i, j)) mark[i][j] = mark[i - 1][j] = mark[i][j - 1] = mark[i - 1][j - 1] = 0;

    if (Fint(425) == 1 && activeij) {
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                if (!dry(i, j) || activeij[i][j] <= 0) continue;
                for (const auto& q : {std::pair<int, int>{i, j}, {i - 1, j}, {i, j - 1}, {i - 1, j - 1}})
                    if (mark[q.first][q.second] == 0) mark[q.first][q.second] = 2;
            }
    } else if (Fint(425) == 2 && activeij) {
        auto exactlyOne = [](int a, int b) { return (a > 0 && b == 0) || (a == 0 && b > 0); };
        for (int i = r.istart; i <= r.iend - 1; ++i)
            for (int j = r.jstart; j <= r.jend - 1; ++j) {
                if (exactlyOne(activeij[i][j], activeij[i + 1][j])) mark[i][j] = mark[i][j - 1] = 2;
                if (exactlyOne(activeij[i][j], activeij[i][j + 1])) mark[i][j] = mark[i - 1][j] = 2;
            }
    }

    auto smoothPoint = [&](int i, int j) {
        if (mark[i][j] != 2) return;
        int m = 0;
        double s = 0;
        for (const auto& q : {std::pair<int, int>{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}})
            if (mark[q.first][q.second] == 1 || mark[q.first][q.second] == 2) {
                ++m;
                s += level(q.first, q.second);
            }
        if (m > 0) setBoth(i, j, 0.5 * level(i, j) + 0.5 * s / m);
    };
    for (int pass = 0; pass < 4; ++pass) {
        for (int i = r.istart; i <= r.iend - 1; ++i)
            for (int j = r.jstart; j <= r.jend - 1; ++j) smoothPoint(i, j);
        for (int i = r.istart; i <= r.iend - 1; ++i)
            for (int j = r.jend - 1; j >= r.jstart; --j) smoothPoint(i, j);
    }
}
