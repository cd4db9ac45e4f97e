#include "core/grid/wet_edge.h"

#include "core/grid/cell_sides.h"
#include "core/grid/nested_boundary.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

// Corner k of column (i, j) lies on grid point (i + CornerDi[k], j + CornerDj[k]).
constexpr int CornerDi[5] = {0, -1, 0, 0, -1};
constexpr int CornerDj[5] = {0, -1, -1, 0, 0};
// The neighbour columns beyond corner k lie at (i + OutI[k], j), (i, j + OutJ[k])
// and diagonally at (i + OutI[k], j + OutJ[k]).
constexpr int OutI[5] = {0, -1, 1, 1, -1};
constexpr int OutJ[5] = {0, -1, -1, 1, 1};
// The two corners sharing a side with corner k (the second wins ties) and the opposite one.
constexpr int AdjacentA[5] = {0, 2, 1, 2, 3};
constexpr int AdjacentB[5] = {0, 4, 3, 4, 1};
constexpr int Opposite[5] = {0, 3, 4, 1, 2};

double depthAt(int gi, int gj) { return zval[gi][gj][nk] - zval[gi][gj][1]; }
bool hasCells(int i, int j) { return zval[i][j][0] != 0.0; }

int topOf(int bottom) {
    int c = bottom;
    while (Ccellt[c] > 0) c = Ccellt[c];
    return c;
}

// The column being treated: its lowest cell and its corners' grid points,
// grid positions and depths.
struct Column {
    int i = 0, j = 0, bottom = 0;
    int gi[5] = {}, gj[5] = {};
    double gx[5] = {}, gy[5] = {}, d[5] = {};
};

Column loadColumn(int i, int j) {
    Column col;
    col.i = i;
    col.j = j;
    col.bottom = static_cast<int>(zval[i][j][0]);
    for (int k = 1; k <= 4; ++k) {
        const int gi = i + CornerDi[k], gj = j + CornerDj[k];
        col.gi[k] = gi;
        col.gj[k] = gj;
        col.gx[k] = Xgrid[gi][gj];
        col.gy[k] = Ygrid[gi][gj];
        col.d[k] = depthAt(gi, gj);
    }
    return col;
}

// Which of the eight neighbour columns exist, by offset.
struct Around {
    bool at[3][3] = {};
    bool has(int di, int dj) const { return at[di + 1][dj + 1]; }
    void set(int di, int dj, bool v) { at[di + 1][dj + 1] = v; }
    // Both side neighbours at corner k absent.
    bool sidesOpen(int k) const { return !has(OutI[k], 0) && !has(0, OutJ[k]); }
    // ... and the diagonal one too: k is an outer corner of the wet area.
    bool outer(int k) const { return sidesOpen(k) && !has(OutI[k], OutJ[k]); }
};

// From the bottom-cell codes of the neighbour columns.
Around aroundByColumns(int i, int j) {
    Around a;
    for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj)
            if (di || dj) a.set(di, dj, hasCells(i + di, j + dj));
    return a;
}

// From a per-column int array (first-cell numbers, cell counts): nonzero exists.
Around aroundByArray(int** v, int i, int j) {
    Around a;
    for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj)
            if (di || dj) a.set(di, dj, v[i + di][j + dj] != 0);
    return a;
}

// From the links of a cell; a diagonal through one side neighbour, else the other.
Around aroundByCell(int c) {
    const int s = Ccells[c], e = Ccelle[c], n = Ccelln[c], w = Ccellw[c];
    auto via = [](int first, int* firstLink, int second, int* secondLink) {
        int x = first ? firstLink[first] : 0;
        if (!x && second) x = secondLink[second];
        return x != 0;
    };
    Around a;
    a.set(0, -1, s != 0);
    a.set(1, 0, e != 0);
    a.set(0, 1, n != 0);
    a.set(-1, 0, w != 0);
    a.set(-1, -1, via(w, Ccells, s, Ccellw));
    a.set(1, -1, via(e, Ccells, s, Ccelle));
    a.set(1, 1, via(e, Ccelln, n, Ccelle));
    a.set(-1, 1, via(w, Ccelln, n, Ccellw));
    return a;
}

// Vertical algorithms that align the layers at the water surface: their
// columns are judged by the top cell's links.
bool referenceIsTop() {
    const int v = Fint(64);
    return (v >= 0 && v <= 2) || (v >= 5 && v <= 7) || v == 9 || (v >= 14 && v <= 32) || (v >= 34 && v <= 37) ||
           (v >= 39 && v <= 99);
}

// Calls f(block, i, j) for the columns with cells of every block that is not
// a depth-averaged layer, j outer and i inner, inset from the block's edges.
template <class F>
void forEachColumn(int insetI, int insetJ, F f) {
    for (int b = 1; b <= NoBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        // A block outside the structured arrays is refused by the generators
        // before they build; never read past the arrays here.
        if (r.kind == 1 || checkBlockBounds(r) != 0) continue;
        for (int j = r.jstart + insetJ; j <= r.jend - insetJ; ++j)
            for (int i = r.istart + insetI; i <= r.iend - insetI; ++i)
                if (activeij[i][j] > 0 && zval[i][j][0] > 0.0) f(r, i, j);
    }
}

// Calls f(point) for the points of corner k's line: the bottom point in the
// lowest cell, then the top point in each cell upward.
template <class F>
void forEachLinePoint(int bottom, int k, F f) {
    f(cornerPoint(k)[bottom]);
    const int* top = cornerPoint(k + 4);
    for (int c = bottom; c > 0; c = Ccellt[c]) f(top[c]);
}

// Corner k's points get levels from zlow upward by step per cell: the m-th
// cell from the bottom spans zlow + m step to zlow + (m + 1) step.
void spreadCornerLevels(int bottom, int k, double zlow, double step) {
    const int* lo = cornerPoint(k);
    const int* hi = cornerPoint(k + 4);
    int m = 0;
    for (int c = bottom; c > 0; c = Ccellt[c], ++m) {
        Pz[lo[c]] = zlow + m * step;
        Pz[hi[c]] = zlow + (m + 1) * step;
    }
}

// Corner k's line hangs from the top of the column: the bottom cell's top
// point and every higher point at the top level, the bed at most B below it.
void pinCornerToTop(int bottom, int k, double B) {
    const int* lo = cornerPoint(k);
    const int* hi = cornerPoint(k + 4);
    const double ztop = Pz[hi[topOf(bottom)]];
    Pz[hi[bottom]] = ztop;
    Pz[lo[bottom]] = std::max(Pz[lo[bottom]], ztop - B);
    for (int c = Ccellt[bottom]; c > 0; c = Ccellt[c]) {
        Pz[lo[c]] = ztop;
        Pz[hi[c]] = ztop;
    }
}

// Slide of a dry corner towards a wet one along their side, from the
// grid-line positions: at most maxFraction of the side, and no further than
// where the interpolated depth reaches B.
void slideCorner(const Column& col, int dry, int wet, double B, double maxFraction) {
    const double g = std::min(maxFraction, (B - col.d[dry]) / (col.d[wet] - col.d[dry]));
    moveCornerLine(col.bottom, dry, (1 - g) * col.gx[dry] + g * col.gx[wet], (1 - g) * col.gy[dry] + g * col.gy[wet]);
}

// Corner dst's line takes the plan position of corner src's bottom point.
void copyCorner(int bottom, int dst, int src) {
    const int p = cornerPoint(src)[bottom];
    moveCornerLine(bottom, dst, Px[p], Py[p]);
}

// The outer corner a smoother treats: the first corner whose two sides and
// diagonal have no neighbour; it is treated only when both adjacent corners
// are shallower than B (else no corner is).
int chooseCorner(const Around& nb, const Column& col, double B) {
    for (int k = 1; k <= 4; ++k)
        if (nb.outer(k)) return col.d[AdjacentA[k]] < B && col.d[AdjacentB[k]] < B ? k : 0;
    return 0;
}

// --- moveEdgeCorners ---

struct SlideCase {
    int dry, wet;          // corner moved, corner it moves towards
    int absent1[2], absent2[2], present[2];  // neighbour column offsets
};
constexpr SlideCase SlideCases[8] = {
    {1, 4, {0, -1}, {-1, -1}, {-1, 0}},  // S, SW absent, W present
    {2, 3, {0, -1}, {1, -1}, {1, 0}},    // S, SE absent, E present
    {4, 1, {0, 1}, {-1, 1}, {-1, 0}},    // N, NW absent, W present
    {3, 2, {0, 1}, {1, 1}, {1, 0}},      // N, NE absent, E present
    {1, 2, {-1, 0}, {-1, -1}, {0, -1}},  // W, SW absent, S present
    {4, 3, {-1, 0}, {-1, 1}, {0, 1}},    // W, NW absent, N present
    {2, 1, {1, 0}, {1, -1}, {0, -1}},    // E, SE absent, S present
    {3, 4, {1, 0}, {1, 1}, {0, 1}},      // E, NE absent, N present
};

void raiseWaterToDryDepth() {
    const double dry1 = Freal(94, 1);
    for (int b = 1; b <= NoBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.kind == 1 || checkBlockBounds(r) != 0) continue;
        for (int gi = r.istart - 1; gi <= r.iend - 1; ++gi)
            for (int gj = r.jstart; gj <= r.jend; ++gj)
                zval[gi][gj][nk] = std::max(zval[gi][gj][nk], zval[gi][gj][1] + dry1);
    }
}

void collapseEdgeCorners(const Column& col, const Around& nb, double dry1) {
    const double* d = col.d;
    const bool W = nb.has(-1, 0), S = nb.has(0, -1), E = nb.has(1, 0), N = nb.has(0, 1);
    const bool SW = nb.has(-1, -1), SE = nb.has(1, -1), NE = nb.has(1, 1), NW = nb.has(-1, 1);
    const int c = col.bottom;
    if (d[1] < dry1 && d[4] < dry1 && W) {
        if (!S && !SW && NW && N) copyCorner(c, 1, 4);
        else if (!N && !NW && SW && S) copyCorner(c, 4, 1);
    }
    if (d[2] < dry1 && d[3] < dry1 && E) {
        if (!S && !SE && NE && N) copyCorner(c, 2, 3);
        else if (!N && !NE && SE && S) copyCorner(c, 3, 2);
    }
    if (d[1] < dry1 && d[2] < dry1 && S) {
        if (!W && !SW && E) {
            if (SE) copyCorner(c, 1, 2);
        } else if (!E && !SE && SW && W) {
            copyCorner(c, 2, 1);
        }
    }
    if (d[3] < dry1 && d[4] < dry1 && N) {
        if (!W && !NW && E) {
            if (NE) copyCorner(c, 4, 3);
        } else if (!E && !NE && NW && W) {
            copyCorner(c, 3, 4);
        }
    }
}

// --- smoothCorners ---

struct SmoothOptions {
    double B, dry1, f16;
    int f235, levelRule;
    bool collapseAlways, f391;
};

// Collapse onto the nearer adjacent corner, or pull towards the opposite one;
// then the corner line and its levels.
void treatCorner(const Column& col, int k, bool oneCell, const SmoothOptions& o) {
    const int bottom = col.bottom;
    const int p = cornerPoint(k)[bottom];
    const int pa = cornerPoint(AdjacentA[k])[bottom], pb = cornerPoint(AdjacentB[k])[bottom];
    const int opp = Opposite[k];
    const int po = cornerPoint(opp)[bottom];
    if (col.d[k] < 0 || o.collapseAlways) {
        auto dist2 = [p](int q) { return (Px[q] - Px[p]) * (Px[q] - Px[p]) + (Py[q] - Py[p]) * (Py[q] - Py[p]); };
        const int q = dist2(pa) < dist2(pb) ? pa : pb;
        Px[p] = Px[q];
        Py[p] = Py[q];
        Pz[p] = Pz[q];
    } else {
        const double r = 0.9 * std::max(std::min(col.d[AdjacentA[k]], col.d[AdjacentB[k]]) / o.B, 0.5);
        Px[p] = r * Px[p] + (1 - r) * Px[po];
        Py[p] = r * Py[p] + (1 - r) * Py[po];
    }
    if (oneCell && o.f235 == 23) {
        const int top = cornerPoint(opp + 4)[bottom];
        Pz[po] = std::min(Pz[po], Pz[top] - 3 * o.B);
    }
    moveCornerLine(bottom, k, Px[p], Py[p]);
    if (o.levelRule == 1) {
        pinCornerToTop(bottom, k, o.B);
    } else if (o.levelRule == 2) {
        const double ztop = Pz[cornerPoint(k + 4)[topOf(bottom)]];
        spreadCornerLevels(bottom, k, ztop - o.B, o.B / activeij[col.i][col.j]);
    }
}

// One-cell column: the triangle code and the F 235 14 / 15 level rules.
void markTriangle(const Column& col, int k, const SmoothOptions& o) {
    const int c = col.bottom;
    Ctrekant[c] = k;
    auto lo = [c](int n) { return cornerPoint(n)[c]; };
    auto hi = [c](int n) { return cornerPoint(n + 4)[c]; };
    const int opp = Opposite[k];
    if (o.f235 == 14) {
        for (int a : {AdjacentA[k], AdjacentB[k]}) Pz[lo(a)] = std::min(Pz[lo(a)], Pz[hi(a)] - o.B);
        Pz[lo(opp)] = std::min(Pz[lo(opp)], Pz[hi(opp)] - 2 * o.B);
    } else if (o.f235 == 15) {
        double zmin = Pz[hi(1)];
        for (int n = 2; n <= 4; ++n) zmin = std::min(zmin, Pz[hi(n)]);
        Pz[hi(k)] = zmin;
        Pz[lo(k)] = std::min(Pz[lo(k)], zmin);
        Pz[lo(opp)] = std::min(Pz[lo(opp)], Pz[hi(opp)] - Croughness[c]);
    }
}

// F 235 16: a shallow column gets its deepest corner lowered a little.
void lowerDeepestCorner(const Column& col, const SmoothOptions& o) {
    const int c = col.bottom;
    const double R = std::max(o.f16, Croughness[c]);
    double s = 0;
    for (int k = 1; k <= 4; ++k) s += std::max(col.d[k], 0.0);
    if (!(s / 4 < R)) return;
    int deepest = 0;
    for (int k = 1; k <= 4; ++k)
        if (col.d[k] > 0 && (deepest == 0 || col.d[k] > col.d[deepest])) deepest = k;
    if (!deepest) return;
    const int lo = cornerPoint(deepest)[c], hi = cornerPoint(deepest + 4)[c];
    Pz[lo] = std::min(Pz[lo], Pz[hi] - 0.2 * Croughness[c]);
}

// F 235 17: on a column that reaches a dry point, a wet corner shallower
// than the wet points of the diagonal column beyond it is deepened, fading
// upward.
void deepenWetCorners(const Column& col, double B) {
    const double* d = col.d;
    if (!(std::min(std::min(d[1], d[2]), std::min(d[3], d[4])) < 0)) return;
    for (int k = 1; k <= 4; ++k) {
        if (!(d[k] > B)) continue;
        const int gi = col.gi[k], gj = col.gj[k], si = OutI[k], sj = OutJ[k];
        const int pts[3][2] = {{gi + si, gj + sj}, {gi, gj + sj}, {gi + si, gj}};
        double t = 0;
        int count = 0;
        for (const auto& q : pts) {
            // Blocks keep two lines of room; a point outside the arrays counts as absent.
            if (q[0] < 0 || q[0] > ni + 1 || q[1] < 0 || q[1] > nj + 1) continue;
            if (nolevelsij[q[0]][q[1]] > 1) {
                t += depthAt(q[0], q[1]);
                ++count;
            }
        }
        const double e = d[k] - t / (count + 0.5);
        if (!(e < 0)) continue;
        const double n = std::max(nolevelsij[gi][gj], activeij[col.i][col.j]);
        const int* lo = cornerPoint(k);
        int m = 0;
        for (int c = col.bottom; c > 0; c = Ccellt[c], ++m) Pz[lo[c]] += (1 - m / n) * e;
    }
}

// F 391 2: an outer corner beside three shallow corners gets the bed F 94
// 1st below its top.
void lowerOuterBedPoints(const Column& col, const Around& nb, double dry1) {
    const int c = col.bottom;
    for (int k : {3, 1, 2, 4}) {
        if (!nb.sidesOpen(k)) continue;
        bool shallow = true;
        for (int n = 1; n <= 4; ++n)
            if (n != k && !(col.d[n] < dry1)) shallow = false;
        if (shallow) Pz[cornerPoint(k)[c]] = Pz[cornerPoint(k + 4)[c]] - dry1;
    }
}

// --- smoothCorners3 / smoothCorners4 ---

void pullDryCorners(bool testDiagonal) {
    const bool alternative = Fint(488) > 0;
    forEachColumn(1, 1, [&](const BlockRecord&, int i, int j) {
        const Column col = loadColumn(i, j);
        const Around nb = algorithm2ij ? aroundByArray(algorithm2ij, i, j) : aroundByColumns(i, j);
        for (int k = 1; k <= 4; ++k) {
            if (!(testDiagonal ? nb.outer(k) : nb.sidesOpen(k))) continue;
            if (nolevelsij[col.gi[k]][col.gj[k]] != 1) continue;
            const int bottom = col.bottom;
            const int p = cornerPoint(k)[bottom];
            const int pa = cornerPoint(AdjacentA[k])[bottom], pb = cornerPoint(AdjacentB[k])[bottom];
            const int opp = Opposite[k];
            const double zopp = Pz[cornerPoint(opp)[bottom]];
            const double wl = zval[col.gi[opp]][col.gj[opp]][nk];
            const double x = 0.2 * Px[p] + 0.4 * (Px[pa] + Px[pb]);
            const double y = 0.2 * Py[p] + 0.4 * (Py[pa] + Py[pb]);
            auto limit = [&](int q) {
                Px[q] = x;
                Py[q] = y;
                Pz[q] = std::min(std::max(Pz[q], zopp), wl);
            };
            if (alternative) limit(p);
            else forEachLinePoint(bottom, k, limit);
        }
    });
}

}  // namespace

double dryThreshold() {
    switch (Fint(102)) {
    case 0: return 0.0;
    case 1:
    case 4: return Freal(94, 1);
    case 3: return Freal(94, 2);
    default: return 0.5 * Freal(94, 1);
    }
}

void moveCornerLine(int bottom, int corner, double x, double y) {
    forEachLinePoint(bottom, corner, [x, y](int p) {
        Px[p] = x;
        Py[p] = y;
    });
}

void smoothWetEdge() {
    const int v = Fint(64);
    const bool variant = v == 2 || v == 3 || v == 4 || v == 11 || v == 12 || v == 13 || (v >= 30 && v <= 40) || v > 99;
    if (!variant || !Cbedcell || Fint(102) <= 0) return;
    if (Fint(533) > 0) moveEdgeCorners();
    switch (Fint(493)) {
    case 0: smoothCorners(); break;
    case 1: smoothCorners1(); break;
    case 2: smoothCorners2(); break;
    case 3: smoothCorners3(); break;
    case 4: smoothCorners4(); break;
    case 5: smoothCorners5(); break;
    case 6: smoothCorners6(); break;
    default: break;
    }
    if (Fint(235) > 0) markCornerCells();
    if (Fint(390) == 1) restoreInflowEdge();
}

void moveEdgeCorners() {
    if (Fint(102) == 2) raiseWaterToDryDepth();
    const double B = dryThreshold();
    const double maxFraction = Freal(89);
    const double dry1 = Freal(94, 1);
    const bool lowerBed = Fint(235) == 15;
    const bool collapse = Fint(159, 5) == 6;
    forEachColumn(0, 0, [&](const BlockRecord&, int i, int j) {
        const Column col = loadColumn(i, j);
        const Around nb = aroundByColumns(i, j);
        for (const SlideCase& s : SlideCases) {
            if (!(col.d[s.dry] < B && B < col.d[s.wet])) continue;
            if (nb.has(s.absent1[0], s.absent1[1]) || nb.has(s.absent2[0], s.absent2[1]) ||
                !nb.has(s.present[0], s.present[1]))
                continue;
            slideCorner(col, s.dry, s.wet, B, maxFraction);
            if (lowerBed) {
                const double z = Pz[cornerPoint(s.wet + 4)[col.bottom]];
                const int* lo = cornerPoint(s.dry);
                for (int c = col.bottom; c > 0; c = Ccellt[c]) Pz[lo[c]] = std::min(Pz[lo[c]], z);
            }
        }
        if (collapse) collapseEdgeCorners(col, nb, dry1);
    });
}

void smoothCorners() {
    SmoothOptions o;
    o.B = dryThreshold();
    o.dry1 = Freal(94, 1);
    o.f16 = Freal(16);
    o.f235 = Fint(235);
    o.levelRule = Fint(245, 3);
    o.collapseAlways = Fint(245, 2) > 0;
    o.f391 = Fint(391) == 2;
    const bool byLinks = Fint(492) == 0;
    const bool fromTop = referenceIsTop();
    forEachColumn(0, 0, [&](const BlockRecord&, int i, int j) {
        const Column col = loadColumn(i, j);
        const bool oneCell = Ccellt[col.bottom] == 0;
        const Around nb = byLinks ? aroundByCell(fromTop ? topOf(col.bottom) : col.bottom) : aroundByColumns(i, j);
        const int k = chooseCorner(nb, col, o.B);
        if (k && (o.f235 < 29 || !oneCell)) treatCorner(col, k, oneCell, o);
        if (k && o.f235 >= 1 && o.f235 <= 28 && oneCell) markTriangle(col, k, o);
        if (o.f235 == 16) lowerDeepestCorner(col, o);
        if (o.f235 == 17) deepenWetCorners(col, o.B);
        if (o.f391) lowerOuterBedPoints(col, nb, o.dry1);
    });
}

void smoothCorners1() {
    const double B = dryThreshold();
    const double maxFraction = Freal(89);
    const int f456 = Fint(456);
    const bool raiseToWet = Fint(159, 5) == 7;
    forEachColumn(0, 0, [&](const BlockRecord& r, int i, int j) {
        const Column col = loadColumn(i, j);
        const Around nb = aroundByColumns(i, j);
        for (int k = 1; k <= 4; ++k) {
            if (!nb.outer(k) || !(col.d[k] < B)) continue;
            const int a = AdjacentA[k], b = AdjacentB[k];
            const bool wetA = col.d[a] > B, wetB = col.d[b] > B;
            if (wetA || wetB) {
                int target = wetA ? a : b;
                if (wetA && wetB) {
                    auto len2 = [&](int n) {
                        const double dx = col.gx[n] - col.gx[k], dy = col.gy[n] - col.gy[k];
                        return dx * dx + dy * dy;
                    };
                    target = len2(a) < len2(b) ? a : b;
                }
                slideCorner(col, k, target, B, maxFraction);
                if (raiseToWet) {
                    const double z = Pz[cornerPoint(target)[col.bottom]];
                    forEachLinePoint(col.bottom, k, [z](int p) { Pz[p] = std::max(Pz[p], z); });
                }
            } else if (f456 > 0 && col.d[a] < B && col.d[b] < B && !(i == r.istart && j == r.jstart)) {
                double x = 0.5 * (col.gx[a] + col.gx[b]), y = 0.5 * (col.gy[a] + col.gy[b]);
                if (f456 != 1) {
                    x = 0.5 * (x + col.gx[k]);
                    y = 0.5 * (y + col.gy[k]);
                }
                moveCornerLine(col.bottom, k, x, y);
            }
        }
    });
}

void smoothCorners2() {
    const double B = dryThreshold();
    const bool pin = Fint(245, 3) == 1;
    const bool fromTop = referenceIsTop();
    forEachColumn(1, 1, [&](const BlockRecord&, int i, int j) {
        const Column col = loadColumn(i, j);
        const Around nb = aroundByCell(fromTop ? topOf(col.bottom) : col.bottom);
        for (int k = 1; k <= 4; ++k) {
            if (!nb.sidesOpen(k)) continue;
            const int a = AdjacentA[k], b = AdjacentB[k], o = Opposite[k];
            const double x = 0.35 * col.gx[k] + 0.25 * (col.gx[a] + col.gx[b]) + 0.15 * col.gx[o];
            const double y = 0.35 * col.gy[k] + 0.25 * (col.gy[a] + col.gy[b]) + 0.15 * col.gy[o];
            moveCornerLine(col.bottom, k, x, y);
            if (pin) pinCornerToTop(col.bottom, k, B);
            break;
        }
    });
}

void smoothCorners3() { pullDryCorners(true); }

void smoothCorners4() { pullDryCorners(false); }

void smoothCorners5() {
    const double dry1 = Freal(94, 1);
    forEachColumn(1, 0, [&](const BlockRecord&, int i, int j) {
        const Column col = loadColumn(i, j);
        const Around nb = aroundByArray(activeij, i, j);
        for (int k = 1; k <= 4; ++k) {
            const int gi = col.gi[k], gj = col.gj[k];
            if (!nb.outer(k) || nolevelsij[gi][gj] > 2) continue;
            const int a = AdjacentA[k], b = AdjacentB[k], o = Opposite[k];
            const double D = std::max(std::max(col.d[a], col.d[b]), col.d[o]);
            // Without a wet corner in the column there is no water line to pull
            // towards (and t / D would not be a fraction).
            if (!(D > 0)) continue;
            const double t = -col.d[k] + 0.2 * D;
            if (!(t > 0)) continue;
            const double f = std::min(t / D, 0.5);
            const int p = cornerPoint(k)[col.bottom], top = cornerPoint(k + 4)[col.bottom];
            Px[p] = (1 - f) * col.gx[k] + f * col.gx[o];
            Py[p] = (1 - f) * col.gy[k] + f * col.gy[o];
            const double wl = zval[col.gi[o]][col.gj[o]][nk];
            if (p == top) {
                Pz[p] = wl;
            } else if (nolevelsij[gi][gj] == 2) {
                Pz[top] = std::min(Pz[top], wl);
                Pz[p] = std::min(std::max(Pz[p], Pz[top] - D), Pz[top] - dry1);
                Px[top] = Px[p];
                Py[top] = Py[p];
            }
        }
    });
}

void smoothCorners6() {
    const double B = dryThreshold();
    forEachColumn(0, 0, [&](const BlockRecord&, int i, int j) {
        const Column col = loadColumn(i, j);
        const Around nb = aroundByColumns(i, j);
        for (int k = 1; k <= 4; ++k) {
            if (!nb.outer(k)) continue;
            const int bottom = col.bottom;
            const int p = cornerPoint(k)[bottom];
            const int pa = cornerPoint(AdjacentA[k])[bottom], pb = cornerPoint(AdjacentB[k])[bottom];
            moveCornerLine(bottom, k, 0.2 * Px[p] + 0.4 * (Px[pa] + Px[pb]), 0.2 * Py[p] + 0.4 * (Py[pa] + Py[pb]));
            const int o = Opposite[k];
            const double wl = zval[col.gi[o]][col.gj[o]][nk];
            spreadCornerLevels(bottom, k, wl - B, B / activeij[i][j]);
            break;
        }
    });
}

void restoreInflowEdge() {
    if (NoBlocks < 1 || !DischargeGroups) return;
    const BlockRecord& r = BlockTable[1];
    if (checkBlockBounds(r) != 0) return;
    const int i = r.istart, gi = r.istart - 1;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& grp = DischargeGroups[g];
        if (grp.inflow != 1) continue;
        const int sides = std::min(std::max(grp.nosides, 0), MaxGroupSidePoints);
        for (int s = 0; s < sides; ++s)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const double xa = Xgrid[gi][j - 1], ya = Ygrid[gi][j - 1];
                const double xc = Xgrid[gi][j], yc = Ygrid[gi][j];
                const double miss = std::abs(grp.sidex[s] - 0.5 * (xa + xc)) + std::abs(grp.sidey[s] - 0.5 * (ya + yc));
                if (!(miss < 0.001) || !hasCells(i, j)) continue;
                const int c = static_cast<int>(zval[i][j][0]);
                moveCornerLine(c, 1, xa, ya);
                moveCornerLine(c, 4, xc, yc);
                if (hasCells(i, j - 1)) moveCornerLine(static_cast<int>(zval[i][j - 1][0]), 4, xa, ya);
                if (hasCells(i, j + 1)) moveCornerLine(static_cast<int>(zval[i][j + 1][0]), 1, xc, yc);
            }
    }
}
