#include "core/grid/depth_count_levels.h"

#include "core/grid/cell_sides.h"
#include "core/grid/cells.h"
#include "core/grid/column_building.h"
#include "core/grid/level_corrections.h"
#include "core/grid/vertical_grids.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

// Grid point of corner 1..4 of column (i, j): (i + CornerDi, j + CornerDj).
constexpr int CornerDi[5] = {0, -1, 0, 0, -1};
constexpr int CornerDj[5] = {0, -1, -1, 0, 0};

// Per side code 1..4: the neighbour column's offset, the side's two corners,
// the neighbour's corners at the same two grid points, and the side as the
// neighbour sees it.
struct SideGeometry {
    int di, dj, a, b, na, nb, opposite;
};
constexpr SideGeometry Sides[5] = {{0, 0, 0, 0, 0, 0, 0},
                                   {0, -1, 1, 2, 4, 3, SideNorth},
                                   {1, 0, 2, 3, 1, 4, SideWest},
                                   {0, 1, 3, 4, 2, 1, SideSouth},
                                   {-1, 0, 4, 1, 3, 2, SideEast}};

// Positions closer than this are one position (levels of squeezed cells may
// differ by rounding of the fractions only).
inline double tolerance(double v) { return 1e-8 * (1.0 + std::fabs(v)); }
inline bool samePosition(double a, double b) { return std::fabs(a - b) <= tolerance(std::max(std::fabs(a), std::fabs(b))); }

inline double depthAt(int gi, int gj) { return zval[gi][gj][nk] - zval[gi][gj][1]; }

// Level at the fraction r from the top without the clip at 1 (steep corners).
double unclippedLevel(double zb, double zs, double r) {
    if (zb > zs) return zs;
    if (r < 1e-10) r = 0;
    return zb * r + (1 - r) * zs;
}

// Everything the building of one block shares: the block, the rules and the
// corner data of the current column's neighbourhood.
struct ColumnBuilder {
    const BlockRecord& b;
    const LayerRules& R;

    bool build() {
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i) {
                const int n = cells(i, j);
                if (n <= 0) continue;
                if (R.reference == 4) fillPlaneCache(i, j);
                if (R.shoreline) fillMoveCache(i, j);
                const int low = lowest(i, j);
                for (int p = 1; p <= n; ++p) {
                    const int c = low + p - 1;
                    if (c >= cellCapacity()) return false;
                    stage(i, j, n, p);
                    if (R.level == LevelRule::SteepMarks || R.level == LevelRule::Stepped)
                        markSteepBottoms(i, j, n, p);
                    for (int side = SideSouth; side <= SideWest; ++side) NewCell.cell[side] = link(i, j, p, side);
                    NewCell.cell[SideBottom] = p > 1 ? c - 1 : 0;
                    NewCell.cell[SideTop] = p < n ? c + 1 : 0;
                    stageSharedFaces(b, i, j, p == 1);
                    makeAndMerge(c, i, j, p, gridLevel(n, p));
                    NoCells = std::max(NoCells, c);
                    if (capacityReached()) return false;
                }
            }
        return true;
    }

    // Corner layer counts of reference 4 for the current column and its four
    // neighbours (each boundary level at a corner needs them).
    struct PlaneEntry {
        int i, j;
        int layers[5];
    };
    PlaneEntry planes[5] = {};

    // Plan positions of the corners of the current column and its four
    // neighbours after the shoreline cut.
    struct MoveEntry {
        int i, j;
        double x[5], y[5];
    };
    MoveEntry moves[5] = {};

    bool inBlock(int i, int j) const { return i >= b.istart && i <= b.iend && j >= b.jstart && j <= b.jend; }
    // MGcell index of the cell at position p of a column of n cells.
    int gridLevel(int n, int p) const { return R.level == LevelRule::BottomAligned ? p : nk - n + p; }
    static int lowest(int i, int j) { return static_cast<int>(zval[i][j][0]); }
    static int cells(int i, int j) { return zval[i][j][0] > 0 ? activeij[i][j] : 0; }

    void fillPlaneCache(int i, int j) {
        for (int s = 0; s <= 4; ++s) {
            PlaneEntry& e = planes[s];
            e.i = i + Sides[s].di;
            e.j = j + Sides[s].dj;
            if (inBlock(e.i, e.j) && cells(e.i, e.j) > 0)
                bedPlaneLayers(e.i, e.j, e.layers);
            else
                std::fill(e.layers, e.layers + 5, 0);
        }
    }

    void fillMoveCache(int i, int j) {
        for (int s = 0; s <= 4; ++s) {
            MoveEntry& e = moves[s];
            e.i = i + Sides[s].di;
            e.j = j + Sides[s].dj;
            if (inBlock(e.i, e.j))
                shorelineCut(e.i, e.j, e.x, e.y);
            else
                e.i = e.j = -1;  // never asked for
        }
    }

    // Plan position of corner m of column (i, j), for every cell of the column.
    void cornerPlan(int i, int j, int m, double& x, double& y) const {
        if (R.shoreline)
            for (const MoveEntry& e : moves)
                if (e.i == i && e.j == j) {
                    x = e.x[m];
                    y = e.y[m];
                    return;
                }
        x = Xgrid[i + CornerDi[m]][j + CornerDj[m]];
        y = Ygrid[i + CornerDi[m]][j + CornerDj[m]];
        if (R.shoreline) {
            double mx[5], my[5];
            shorelineCut(i, j, mx, my);
            x = mx[m];
            y = my[m];
        }
    }

    int planeLayers(int i, int j, int corner) const {
        for (const PlaneEntry& e : planes)
            if (e.i == i && e.j == j) return e.layers[corner];
        int layers[5];
        bedPlaneLayers(i, j, layers);
        return layers[corner];
    }

    // Bed and surface the fractions refer to at grid point (gi, gj).
    void references(int gi, int gj, double& zb, double& zs) const {
        zb = zval[gi][gj][1];
        zs = zval[gi][gj][nk];
        switch (R.reference) {
        case 2: zb = std::min(zb, zs - R.thickness); break;
        case 8: zs = std::max(zs, zb + R.thickness); break;
        case 3:
            if (cornermarkij[gi][gj] == 1) zb = std::min(zb, zs - R.markedDepth);
            break;
        default: break;
        }
    }

    // Level at corner m of column (i, j) (nc cells) at the top of the cell at
    // position p; p = 0 is the bottom of the lowest cell. A cell's bottom is
    // the top of the cell below it, as the shared face makes it.
    double boundary(int i, int j, int nc, int p, int m) const {
        const int gi = i + CornerDi[m], gj = j + CornerDj[m];
        const double D = nolevelsij[gi][gj] - 1 + R.epsilon;
        double zb, zs;
        references(gi, gj, zb, zs);
        if (R.level == LevelRule::BottomAligned) {
            double r = 1 - p / D;
            // Only the top cell reaches the surface; the others stop a layer below it.
            if (R.minimumLayer && nolevelsij[gi][gj] > 2 && p < nc && r <= 1 / D) r = 1 / D;
            return levelFraction(zb, zs, r);
        }
        if (R.level == LevelRule::Stepped) return unclippedLevel(zb, zs, steppedFraction(i, j, nc, p, m, D));
        double r = (nc - p) / D;
        const bool steep = R.level == LevelRule::SteepMarks && cornermarkij[gi][gj] == 1;
        if (R.level != LevelRule::Plain && !steep && p > 0) r = std::min(r, 1 - 1 / D);
        double z = steep ? unclippedLevel(zb, zs, r) : levelFraction(zb, zs, r);
        if (R.reference == 4) {
            const int L = planeLayers(i, j, m);
            if (L > p) {
                const int n = nolevelsij[gi][gj];
                const double t = n > 1 ? std::max(0.0, (zval[gi][gj][nk] - zval[gi][gj][1]) / n) : 0.0;
                z -= (L - p) * t;
            }
        }
        return z;
    }

    void stage(int i, int j, int n, int p) const {
        NewCell = NewCellRecord();
        for (int m = 1; m <= 4; ++m) {
            cornerPlan(i, j, m, NewCell.x[m], NewCell.y[m]);
            NewCell.x[m + 4] = NewCell.x[m];
            NewCell.y[m + 4] = NewCell.y[m];
            NewCell.z[m] = boundary(i, j, n, p - 1, m);
            NewCell.z[m + 4] = boundary(i, j, n, p, m);
        }
    }

    // Fraction from the top of the stepped grid at the top of the cell at
    // position p (p = 0: the bottom of the lowest cell) at corner m, D the
    // corner's layers. The shared face makes a cell's bottom the top of the
    // cell below it, so above the lowest cell the top rule holds.
    double steppedFraction(int i, int j, int nc, int p, int m, double D) const {
        const int gi = i + CornerDi[m], gj = j + CornerDj[m];
        const int mark = cornermarkij[gi][gj], step = stepij[gi][gj];
        const double w = 1 / D;
        double r = (nc - p) * w;
        const bool stepCorner = mark == 2 && step > 1 && qualifyingCorner(i, j, m);
        if (p == 0) {
            if (r > 1 && mark <= 1) r = 1;
            if (r > 1 && stepCorner) r = std::min(r, 1 + step * w);
        } else if (mark < 1) {
            r = std::min(r, 1 - w);
        } else if (mark == 1) {
            r = std::min(r, 1.0);
        } else if (stepCorner) {
            r = std::min(r, 1 + (step - 1) * w);
        }
        return r;
    }

    // Whether, of the two grid lines through corner m that bound column
    // (i, j), one steps down by at least two cells away from the column and
    // the other has no step.
    static bool qualifyingCorner(int i, int j, int m) {
        // Steps of the column's sides as cell counts of the column minus those across.
        const int west = unstructA[i - 1][j], east = -unstructA[i][j];
        const int south = unstructB[i][j - 1], north = -unstructB[i][j];
        const int along[5][2] = {{0, 0}, {west, south}, {east, south}, {east, north}, {west, north}};
        const int a = along[m][0], c = along[m][1];
        return (a >= 2 && c == 0) || (c >= 2 && a == 0);
    }

    // F 64 7 and 9: a corner whose bottom fraction exceeds 1 is marked -1,
    // unless marked 1 (F 64 7) or marked at all (F 64 9).
    void markSteepBottoms(int i, int j, int n, int p) const {
        for (int m = 1; m <= 4; ++m) {
            int& mark = cornermarkij[i + CornerDi[m]][j + CornerDj[m]];
            const double D = nolevelsij[i + CornerDi[m]][j + CornerDj[m]] - 1 + R.epsilon;
            const bool open = R.level == LevelRule::Stepped ? mark < 1 : mark != 1;
            if (open && (n - p + 1) / D > 1) mark = -1;
        }
    }

    // The neighbour cell the side rule gives the cell at position p of column
    // (i, j) across `side`, 0 for none.
    int candidate(int i, int j, int p, int side) const {
        const SideGeometry& s = Sides[side];
        const int ni = i + s.di, nj = j + s.dj;
        if (!inBlock(ni, nj)) return 0;
        const int n = cells(i, j), ns = cells(ni, nj);
        if (ns <= 0) return 0;
        const int ai = i + CornerDi[s.a], aj = j + CornerDj[s.a], bi = i + CornerDi[s.b], bj = j + CornerDj[s.b];
        if (R.oneCellCut && n == 1 && ns == 1 &&
            std::max(depthAt(ai, aj), 0.0) + std::max(depthAt(bi, bj), 0.0) < R.oneCellDepth)
            return 0;
        if (R.drySideCut && depthAt(ai, aj) < R.drySideDepth && depthAt(bi, bj) < R.drySideDepth) return 0;
        const int low = lowest(ni, nj);
        if (R.reference == 4) {
            const int M = std::max(cornermarkij[i][j], 0), Mn = std::max(cornermarkij[ni][nj], 0);
            if (p <= M + 1) {
                if (p <= M && p > Mn) return 0;
                return Mn + 1 <= ns ? low + Mn : 0;
            }
        }
        const int same = MGcell[ni][nj][gridLevel(n, p)];
        switch (R.side) {
        case SideRule::SameLevel:
        case SideRule::SamePosition: return same;
        case SideRule::TopCells:
            if (p > 1 && p == n) return low + ns - 1;
            if (p > 1 && ns <= p) return 0;
            return same;
        case SideRule::StepLines:
            if (stepLine(i, j, side)) return same;
            return bottomFollowingRule(p, n, ns, low, same);
        case SideRule::SteepSwitch:
            if (cornermarkij[ai][aj] >= 1 || cornermarkij[bi][bj] >= 1) return same;
            return bottomFollowingRule(p, n, ns, low, same);
        case SideRule::BottomFollowing: return bottomFollowingRule(p, n, ns, low, same);
        }
        return 0;
    }

    // Whether the side of column (i, j) is a step line of the stepped grid.
    static bool stepLine(int i, int j, int side) {
        switch (side) {
        case SideSouth: return unstructB[i][j - 1] != 0;
        case SideEast: return unstructA[i][j] != 0;
        case SideNorth: return unstructB[i][j] != 0;
        default: return unstructA[i - 1][j] != 0;
        }
    }

    // The neighbour across `side` when the two cells choose each other and
    // their corner positions on the side agree; else 0 (a wall).
    int link(int i, int j, int p, int side) const {
        const int cand = levelLink(i, j, p, side);
        if (cand <= 0 || !R.shoreline) return cand;
        const SideGeometry& s = Sides[side];
        const int ours[2] = {s.a, s.b}, theirs[2] = {s.na, s.nb};
        for (int e = 0; e < 2; ++e) {
            double x0, y0, x1, y1;
            cornerPlan(i, j, ours[e], x0, y0);
            cornerPlan(i + s.di, j + s.dj, theirs[e], x1, y1);
            if (!samePosition(x0, x1) || !samePosition(y0, y1)) return 0;
        }
        return cand;
    }

    // The same from the levels alone (the plan positions of the grid points).
    int levelLink(int i, int j, int p, int side) const {
        const int cand = candidate(i, j, p, side);
        if (cand <= 0) return 0;
        const SideGeometry& s = Sides[side];
        const int ni = i + s.di, nj = j + s.dj;
        const int n = cells(i, j), ns = cells(ni, nj);
        const int q = cand - lowest(ni, nj) + 1;
        if (q < 1 || q > ns) return 0;
        if (candidate(ni, nj, q, s.opposite) != lowest(i, j) + p - 1) return 0;
        const int ours[2] = {s.a, s.b}, theirs[2] = {s.na, s.nb};
        for (int e = 0; e < 2; ++e) {
            if (!samePosition(boundary(i, j, n, p - 1, ours[e]), boundary(ni, nj, ns, q - 1, theirs[e])) ||
                !samePosition(boundary(i, j, n, p, ours[e]), boundary(ni, nj, ns, q, theirs[e])))
                return 0;
        }
        return cand;
    }

    // F 64 10: dry corners (depth < 0) of column (i, j) move in plan towards
    // wet ones along the sides of its lowest cell, decided by the lowest
    // cell's neighbours. At a dry corner every level of the column lies at the
    // surface, so the column's whole corner line moves: the cells above the
    // lowest keep meeting their neighbours there. x[1..4], y[1..4]: the
    // corners' plan positions.
    void shorelineCut(int i, int j, double x[5], double y[5]) const {
        double d[5], px[5], py[5];
        int levels[5];
        for (int m = 1; m <= 4; ++m) {
            const int gi = i + CornerDi[m], gj = j + CornerDj[m];
            d[m] = depthAt(gi, gj);
            x[m] = px[m] = Xgrid[gi][gj];
            y[m] = py[m] = Ygrid[gi][gj];
            levels[m] = nolevelsij[gi][gj];
        }
        if (cells(i, j) <= 0) return;
        int cell[5] = {0};
        for (int side = SideSouth; side <= SideWest; ++side) cell[side] = levelLink(i, j, 1, side);
        auto diagonalEmpty = [&](int m) {
            const int di = i + (m == 2 || m == 3 ? 1 : -1), dj = j + (m >= 3 ? 1 : -1);
            const int level = nk - levels[m] + 1;
            if (!inBlock(di, dj) || level < 1 || level > nk) return true;
            return MGcell[di][dj][level] == 0;
        };
        auto toward = [&](int dry, int wet) {
            const double t = std::min(-d[dry] / (d[wet] - d[dry]), R.shoreLimit);
            x[dry] = px[dry] + t * (px[wet] - px[dry]);
            y[dry] = py[dry] + t * (py[wet] - py[dry]);
        };
        // Dry corner, wet partner, the open side at the dry corner, the joined side through the partner.
        constexpr int Single[8][4] = {{1, 4, SideSouth, SideWest}, {2, 3, SideSouth, SideEast},
                                      {4, 1, SideNorth, SideWest}, {3, 2, SideNorth, SideEast},
                                      {1, 2, SideWest, SideSouth}, {4, 3, SideWest, SideNorth},
                                      {2, 1, SideEast, SideSouth}, {3, 4, SideEast, SideNorth}};
        for (const auto& mv : Single)
            if (d[mv[0]] < 0 && d[mv[1]] > 0 && cell[mv[3]] != 0 && cell[mv[2]] == 0 && diagonalEmpty(mv[0]))
                toward(mv[0], mv[1]);
        // Corner, its two open sides, the partners along them, the partner a tie goes to.
        constexpr int Corner[4][6] = {{1, SideSouth, SideWest, 2, 4, 4}, {2, SideSouth, SideEast, 1, 3, 3},
                                      {3, SideNorth, SideEast, 4, 2, 4}, {4, SideNorth, SideWest, 3, 1, 1}};
        for (const auto& cm : Corner) {
            const int m = cm[0], pa = cm[3], pb = cm[4];
            if (!(d[m] < 0 && cell[cm[1]] == 0 && cell[cm[2]] == 0 && diagonalEmpty(m))) continue;
            if (d[pa] > 0 && d[pb] < 0) {
                toward(m, pa);
            } else if (d[pb] > 0 && d[pa] < 0) {
                toward(m, pb);
            } else if (d[pa] < 0 && d[pb] < 0) {
                auto dist2 = [&](int q) {
                    const double dx = x[q] - x[m], dy = y[q] - y[m];
                    return dx * dx + dy * dy;
                };
                const double da = dist2(pa), db = dist2(pb);
                const int onto = da < db ? pa : db < da ? pb : cm[5];
                x[m] = x[onto];
                y[m] = y[onto];
            }
        }
    }

    // A point of a cell built before the cell at position p of column (i, j)
    // at the grid point of corner `corner` (1..4) and position (x, y, z); 0
    // when there is none. Such cells lie in the four columns around the grid
    // point; along a column the levels at the point rise with the cells.
    int earlierPoint(int i, int j, int p, int corner, double x, double y, double z) const {
        const int gi = i + CornerDi[corner], gj = j + CornerDj[corner];
        // Column offsets from the grid point and the corner the point is of that column.
        constexpr int Around[4][3] = {{1, 1, 1}, {0, 1, 2}, {0, 0, 3}, {1, 0, 4}};
        const double tz = tolerance(z);
        for (const auto& a : Around) {
            const int ci = gi + a[0], cj = gj + a[1], m = a[2];
            if (!inBlock(ci, cj)) continue;
            int built;
            if (ci == i && cj == j)
                built = p - 1;
            else if (cj < j || (cj == j && ci < i))
                built = cells(ci, cj);
            else
                continue;
            if (built <= 0) continue;
            const int low = lowest(ci, cj);
            const int* bottom = cornerPoint(m);
            const int* top = cornerPoint(m + 4);
            auto pointAt = [&](int t) { return t == 0 ? bottom[low] : top[low + t - 1]; };
            int lo = 0, hi = built + 1;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (Pz[pointAt(mid)] < z - tz)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            for (int t = lo; t <= built; ++t) {
                const int q = pointAt(t);
                if (Pz[q] > z + tz) break;
                if (q > 0 && samePosition(Px[q], x) && samePosition(Py[q], y) && samePosition(Pz[q], z)) return q;
            }
        }
        return 0;
    }

    // Builds cell c, then gives each corner point it made anew the point an
    // earlier cell has at the same grid point and position (or, for a top
    // corner, its own bottom corner's point there) and drops the copies.
    void makeAndMerge(int c, int i, int j, int p, int k) const {
        const int pointsBefore = NoPoints, facesBefore = NoSurfaces;
        if (R.indexed)
            makeCellIndexed(c, i, j, k);
        else
            makeCell(c);
        const int made = std::min(NoPoints - pointsBefore, 8);
        if (made <= 0) return;

        // By new point t = number - pointsBefore: an earlier point it is, or
        // another new point (a bottom corner) it is.
        int earlier[9] = {0}, alias[9] = {0};
        bool any = false;
        auto isNew = [&](int pt) { return pt > pointsBefore && pt - pointsBefore <= made; };
        for (int m = 1; m <= 8; ++m) {
            const int pt = cornerPoint(m)[c];
            if (!isNew(pt)) continue;
            const int t = pt - pointsBefore;
            if (earlier[t] != 0 || alias[t] != 0) continue;
            const int g = m > 4 ? m - 4 : m;
            const int q = earlierPoint(i, j, p, g, Px[pt], Py[pt], Pz[pt]);
            if (q > 0) {
                earlier[t] = q;
                any = true;
                continue;
            }
            if (m <= 4) continue;
            const int below = cornerPoint(g)[c];
            if (below == pt || !samePosition(Px[below], Px[pt]) || !samePosition(Py[below], Py[pt]) ||
                !samePosition(Pz[below], Pz[pt]))
                continue;
            any = true;
            if (!isNew(below))
                earlier[t] = below;
            else if (earlier[below - pointsBefore] != 0)
                earlier[t] = earlier[below - pointsBefore];
            else
                alias[t] = below - pointsBefore;
        }
        if (!any) return;

        int final[9] = {0};
        int next = pointsBefore;
        for (int t = 1; t <= made; ++t) {
            if (earlier[t] != 0) {
                final[t] = earlier[t];
            } else if (alias[t] == 0) {
                final[t] = ++next;
                Px[next] = Px[pointsBefore + t];
                Py[next] = Py[pointsBefore + t];
                Pz[next] = Pz[pointsBefore + t];
            }
        }
        for (int t = 1; t <= made; ++t)
            if (alias[t] != 0) final[t] = final[alias[t]];
        NoPoints = next;
        auto remap = [&](int& v) {
            if (isNew(v)) v = final[v - pointsBefore];
        };
        for (int m = 1; m <= 8; ++m) remap(cornerPoint(m)[c]);
        for (int f = facesBefore + 1; f <= NoSurfaces; ++f)
            for (int slot = 0; slot < 4; ++slot) remap(facePoint(slot)[f]);
    }
};

// Layers of a block without levels of its own (`interpolate` not 1):
// `levels`, at most nk - 1, between waterlevel - height and waterlevel.
int uniformLayers(const BlockRecord& b) { return std::clamp(b.levels, 0, nk - 1); }

// Level counts of the block's grid points by the member's rule.
void pointCounts(const BlockRecord& b, int member) {
    const double dry = Freal(94, 1), shallow = Freal(94, 2), f86 = Freal(86), f87 = Freal(87);
    for (int j = b.jstart - 1; j <= b.jend; ++j)
        for (int i = b.istart - 1; i <= b.iend; ++i) {
            std::fill(MGcell[i][j] + 1, MGcell[i][j] + nk + 1, 0);
            double* z = zval[i][j];
            if (b.interpolate != 1) {
                // A flat bed with `levels` even layers: every point carries them.
                z[nk] = b.waterlevel;
                z[1] = b.waterlevel - b.height;
                nolevelsij[i][j] = uniformLayers(b) + 1;
                continue;
            }
            const double d = z[nk] - z[1];
            int n;
            switch (member) {
            case 2: n = depthCountRule(d, dry, shallow, MaxDepth + 1e-10, f87); break;
            case 5: n = depthCountRule(d, dry, shallow, PassDepth, 0.6); break;
            case 6: n = depthCountRule(d, f86, f86, PassDepth, 0.6, 3); break;
            case 10: n = depthCountRule(d, f86, f86, PassDepth, f87); break;
            default: n = depthCountRule(d, dry, shallow, PassDepth, f87); break;  // 7, 12
            }
            nolevelsij[i][j] = n;
        }
}

void columnCells(const BlockRecord& b, int member) {
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            if (b.interpolate != 1) {
                activeij[i][j] = uniformLayers(b);
                continue;
            }
            int n = columnCount(i, j);
            if (member == 2) {
                // The shorter of the two column sides meeting at corner (i, j).
                const double ax = Xgrid[i][j] - Xgrid[i][j - 1], ay = Ygrid[i][j] - Ygrid[i][j - 1];
                const double bx = Xgrid[i][j] - Xgrid[i - 1][j], by = Ygrid[i][j] - Ygrid[i - 1][j];
                n -= steepnessReduction(i, j, std::sqrt(std::min(ax * ax + ay * ay, bx * bx + by * by)));
            }
            activeij[i][j] = std::max(n, 0);
        }
}

// F 64 7: the higher end of a grid line steeper than 2:1 is marked 1.
void steepLineMarks(const BlockRecord& b) {
    auto line = [](int ai, int aj, int bi, int bj) {
        const double dx = Xgrid[bi][bj] - Xgrid[ai][aj], dy = Ygrid[bi][bj] - Ygrid[ai][aj];
        const double s = (zval[bi][bj][1] - zval[ai][aj][1]) / std::sqrt(dx * dx + dy * dy + 1e-20);
        if (s > 2)
            cornermarkij[bi][bj] = 1;
        else if (s < -2)
            cornermarkij[ai][aj] = 1;
    };
    for (int j = b.jstart - 1; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) line(i - 1, j, i, j);
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart - 1; i <= b.iend; ++i) line(i, j - 1, i, j);
}

}  // namespace

bool buildLayeredColumns(const BlockRecord& b, const LayerRules& rules) {
    ColumnBuilder builder{b, rules};
    return builder.build();
}

int bedPlaneLayers(int i, int j, int layers[5]) {
    std::fill(layers, layers + 5, 0);
    double x[5], y[5], z[5];
    for (int m = 1; m <= 4; ++m) {
        x[m] = Xgrid[i + CornerDi[m]][j + CornerDj[m]];
        y[m] = Ygrid[i + CornerDi[m]][j + CornerDj[m]];
        z[m] = zval[i + CornerDi[m]][j + CornerDj[m]][1];
    }
    // Normal: the cross product of the diagonals 1 -> 3 and 4 -> 2.
    const double ax = x[3] - x[1], ay = y[3] - y[1], az = z[3] - z[1];
    const double bx = x[2] - x[4], by = y[2] - y[4], bz = z[2] - z[4];
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Flat enough (within 20 degrees of level, either orientation of the
    // column), or no plane at all.
    if (!(length > 0) || nz == 0 || std::fabs(nz) / length >= 0.93969) return 0;
    int low = 1;
    for (int m = 2; m <= 4; ++m)
        if (z[m] < z[low]) low = m;
    int largest = 0;
    for (int m = 1; m <= 4; ++m) {
        const int gi = i + CornerDi[m], gj = j + CornerDj[m];
        const double plane = z[low] - (nx * (x[m] - x[low]) + ny * (y[m] - y[low])) / nz;
        const double above = std::max(z[m] - plane, 0.0);
        const int n = nolevelsij[gi][gj];
        const double depth = zval[gi][gj][nk] - zval[gi][gj][1];
        // A corner without water depth has no layer thickness to count in.
        if (n < 2 || !(depth > 0)) continue;
        const double count = above / (depth / (n - 1));
        layers[m] = count >= nk ? nk : static_cast<int>(count);
        largest = std::max(largest, layers[m]);
    }
    return largest;
}

int generateDepthCountLevels() {
    const int member = Fint(64) >= 30 ? Fint(64) - 30 : Fint(64);
    LayerRules rules;
    switch (member) {
    case 2:
        rules.level = LevelRule::Plain;
        rules.epsilon = 1e-20;
        rules.side = SideRule::SameLevel;
        rules.indexed = true;
        break;
    case 5:
        rules.level = LevelRule::Plain;
        rules.side = SideRule::SameLevel;
        break;
    case 7:
        rules.level = LevelRule::SteepMarks;
        rules.side = SideRule::SteepSwitch;
        rules.indexed = true;
        break;
    case 10:
        rules.shoreline = true;
        rules.shoreLimit = Freal(89);
        break;
    case 12:
        rules.oneCellCut = true;
        rules.oneCellDepth = Freal(86);
        break;
    default: break;  // 6: bed layer, bottom-following neighbours
    }
    for (int n = 1; n <= NoBlocks; ++n) {
        BlockRecord& b = BlockTable[n];
        if (!generatedBlock(b)) continue;
        b.cellstart = NoCells + 1;
        b.surfstart = NoSurfaces + 1;
        b.pointstart = NoPoints + 1;

        pointCounts(b, member);
        if (member == 7 && b.interpolate == 1) adjustLevelCounts(b.istart, b.iend, b.jstart, b.jend);
        columnCells(b, member);
        int last = NoCells;
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i) last = numberTopAligned(i, j, last);
        if (member == 7) steepLineMarks(b);
        if (!buildLayeredColumns(b, rules)) return capacityOverflow();

        b.cellend = NoCells;
        b.surfend = NoSurfaces;
        b.pointend = NoPoints;
        b.active = 1;
    }
    return 0;
}
