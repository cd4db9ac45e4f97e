// Grid-point level updates of the level blocks: the pressure rule (F 36 0, 2),
// the spreading of a solved correction by flow direction (F 282), the raise
// of dry edges that water flows towards (F 229) and the kept correction of
// F 271 3 and 4. Grid points run i outer, j inner, ascending: later points
// read levels earlier ones have already changed.
#include "core/surface/block_level_updates.h"

#include <algorithm>
#include <cmath>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/grid_point_cells.h"
#include "core/model/params_f1.h"
#include "core/surface/level_blocks.h"

namespace {

constexpr double Gravity = 9.81;

void setLevel(int i, int j, double z) { zval[i][j][nk] = zval[i][j][nk + 1] = z; }

double pointDistance(int i1, int j1, int i2, int j2) {
    const double dx = Xgrid[i1][j1] - Xgrid[i2][j2], dy = Ygrid[i1][j1] - Ygrid[i2][j2];
    return std::sqrt(dx * dx + dy * dy);
}

// Plan distance from grid point (i, j) to the centre of the lowest cell of
// column (ic, jc); 0 when that column is dry.
double distanceToColumn(int i, int j, int ic, int jc) {
    const int c = columnBottom(ic, jc);
    if (!c) return 0;
    const double dx = Xgrid[i][j] - Cxcenter[c], dy = Ygrid[i][j] - Cycenter[c];
    return std::sqrt(dx * dx + dy * dy);
}

template <typename F>
void forGridPoints(F&& f) {
    for (int b = 1; b <= lastBlockRecord(); ++b) {
        if (!isLevelBlockInGrid(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) f(r, i, j);
    }
}

bool allDry(const int cells[4]) { return !cells[0] && !cells[1] && !cells[2] && !cells[3]; }

int bedOf(int c) { return isCell(c) && Cbedcell ? Cbedcell[c] : 0; }

// The surface cells of grid point (i, j) as the block solver reads them, and
// their mean pressure and velocity; false when its four columns are dry.
struct PointPressure {
    double P = 0, u = 0, v = 0;
};
bool blockPointPressure(int i, int j, bool columnPressure, PointPressure& p) {
    int cells[4];
    gridPointLowestCells(i, j, cells);
    if (allDry(cells)) return false;
    if (F64Flag == 1) {
        toTopCells(cells);
        if (NoBlocks > 1) {
            completeGridPointCells(cells);
            completeGridPointCells(cells);
        }
    } else {
        completeGridPointCells(cells);
        toTopCells(cells);
    }
    int n = 0;
    p = PointPressure{};
    for (const int c : cells) {
        if (!isCell(c)) continue;
        ++n;
        p.P += columnPressure ? BcolumnPressure[bedOf(c)] : Cpres[c];
        p.u += Cxvel[c];
        p.v += Cyvel[c];
    }
    if (n == 0) return false;
    p.P /= n;
    p.u /= n;
    p.v /= n;
    return true;
}

// With one reference, what the pressures ask of the reference column's four
// corner points beyond what its own top cell asks: the targets are lowered by
// it so that the top of the reference column (the mean of those corners)
// settles at the reference level, as under the surface update's pressure
// rule. Without it each corner also read the columns downstream of and beside
// the reference column, the top settled above the level, and every
// continuation from koosurf.t started from the raised top (+1 mm each on a
// 600 m reach).
double blockReferenceAnchor(bool columnPressure) {
    if (Gint(6, 2) != 0 || Fint(416, 1) > 0) return 0;
    if (iPres < 1 || iPres > ni || jPres < 1 || jPres > nj) return 0;
    const int bottom = static_cast<int>(zval[iPres][jPres][0]);
    if (!isCell(bottom)) return 0;
    const int top = topOf(bottom);
    const double own = columnPressure ? BcolumnPressure[bedOf(top)] : Cpres[top];
    const int corners[4][2] = {{iPres - 1, jPres - 1}, {iPres, jPres - 1}, {iPres, jPres}, {iPres - 1, jPres}};
    double sum = 0;
    int m = 0;
    for (const auto& c : corners) {
        PointPressure p;
        if (!blockPointPressure(c[0], c[1], columnPressure, p)) continue;
        sum += p.P - own;
        ++m;
    }
    return m > 0 ? LevelPerPascal * sum / m : 0;
}

}  // namespace

void levelsFromPressure() {
    Cpres[0] = 0;
    const bool columnPressure = (Fint(233) == 6 || Fint(233) == 7) && BcolumnPressure;
    const bool twoReferences = Gint(6, 2) != 0;
    const double factor = Greal(6, 4);
    const double froude = Freal(132), maxSlope = Freal(148);
    const double anchor = twoReferences ? 0 : blockReferenceAnchor(columnPressure);

    forGridPoints([&](const BlockRecord& r, int i, int j) {
        PointPressure pp;
        if (!blockPointPressure(i, j, columnPressure, pp)) return;
        const double P = pp.P;
        const double z = zval[i][j][nk];
        double u;
        if (twoReferences) {
            const double d1 = distanceToColumn(i, j, iPres, jPres), d2 = distanceToColumn(i, j, iPres2, jPres2);
            const double p = d1 / (d2 + d1 + 1e-20);
            u = (P - GlobPresRef * (1 - p) - PresRef2 * p) * LevelPerPascal - (z - GlobZRef * (1 - p) - ZRef2 * p);
        } else {
            u = (P - GlobPresRef) * LevelPerPascal - anchor - (z - GlobZRef);
        }
        u *= factor;
        const double depth = z - zval[i][j][1];
        if (froude > 0.5 && depth > 0) {
            const double ub = pp.u, vb = pp.v;
            u = std::max(u, (ub * ub + vb * vb) / (froude * froude * Gravity) - depth);
        }
        if (maxSlope > 0) {
            double t = 1e5, o = -1e5;
            auto bound = [&](int in, int jn) {
                const double L = pointDistance(i, j, in, jn), zn = zval[in][jn][nk];
                t = std::min(t, zn + maxSlope * L);
                o = std::max(o, zn - maxSlope * L);
            };
            if (i >= r.istart) bound(i - 1, j);
            if (i < r.iend) bound(i + 1, j);
            if (j < r.jend) bound(i, j + 1);
            if (j >= r.jstart) bound(i, j - 1);
            if (t < o) u = 0;
            else u = std::min(std::max(z + u, o), t) - z;
        }
        setLevel(i, j, z + u);
    });
}

void levelsFromCorrection() {
    Cf[0] = 0;
    const double factor = Greal(6, 4);
    forGridPoints([&](const BlockRecord&, int i, int j) {
        int cells[4];
        gridPointLowestCells(i, j, cells);
        if (allDry(cells)) return;
        completeGridPointCells(cells);
        double sw = 0, sf = 0;
        for (const int c : cells) {
            if (!isCell(c)) continue;
            double w = (Xgrid[i][j] - Cxcenter[c]) * Cxvel[c] + (Ygrid[i][j] - Cycenter[c]) * Cyvel[c];
            w = w > 0 ? w + 1e-10 : 1e-10;
            sw += w;
            sf += Cf[c] * w;
        }
        setLevel(i, j, zval[i][j][nk] + sf / (sw + 1e-20) * factor);
    });
}

namespace {

void raiseTo(int i, int j, double z) {
    if (z > zval[i][j][nk]) setLevel(i, j, z);
}

// F 229 1: the two grid points of each dry side the flow runs towards are
// lifted by a Courant-limited part of the gap to the friction level.
void raiseTowardsFlow(int i, int j, int c) {
    const double u = Cxvel[c], v = Cyvel[c];
    const double U = std::sqrt(u * u + v * v);
    const double b = 1 / (U + 1e-20);
    const double Z = Czcenter[c] + Ckdist[c];
    const double k = 2 * Ckdist[c];
    const double M = Wreal(1, 1), dt = Freal(17);
    const double Cx = dt * U / Cidist[c], Cy = dt * U / Cjdist[c];
    struct Side {
        int ni, nj;      // neighbour column
        const int* face;
        bool towards;    // flow towards the side: a > 0.5 (else a < -0.5)
        bool alongI;
        int i1, j1, i2, j2;
    };
    const Side sides[4] = {{i - 1, j, Csurfw, false, true, i - 1, j, i - 1, j - 1},
                           {i, j - 1, Csurfs, false, false, i, j - 1, i - 1, j - 1},
                           {i + 1, j, Csurfe, true, true, i, j, i, j - 1},
                           {i, j + 1, Csurfn, true, false, i, j, i - 1, j}};
    for (const Side& s : sides) {
        if (columnBottom(s.ni, s.nj)) continue;
        const int f = s.face[c];
        const double a = (u * Fvecx[f] + v * Fvecy[f]) * b;
        if (s.towards ? !(a > 0.5) : !(a < -0.5)) continue;
        const double r = std::fabs(a) * std::min(1.0, s.alongI ? Cx : Cy);
        const double delta = s.alongI ? Cidist[c] : Cjdist[c];
        const double g = std::pow(k, 0.666667) * M * b + 1e-20;
        const double ze = Z - delta / (g * g);
        for (const auto& p : {std::make_pair(s.i1, s.j1), std::make_pair(s.i2, s.j2)}) {
            const double z = zval[p.first][p.second][nk];
            raiseTo(p.first, p.second, z + r * std::max(0.0, ze - z));
        }
    }
}

// F 229 2: a shallow fast column between two dry sides, flowing along them,
// gets its four corners raised to the minimum depth.
void raiseShallowChannel(int i, int j, int c0) {
    const double minDepth = Freal(94, 1);
    if (!(Bfroude[bedOf(c0)] > 0.1)) return;
    const int pi[4] = {i - 1, i - 1, i, i}, pj[4] = {j - 1, j, j - 1, j};
    double D = -1e30;
    for (int k = 0; k < 4; ++k) {
        const double d = zval[pi[k]][pj[k]][nk] - zval[pi[k]][pj[k]][1];
        if (!(d < minDepth)) return;
        D = std::max(D, d);
    }
    const double u = Cxvel[c0], v = Cyvel[c0];
    auto along = [&](const int* f1, const int* f2) {
        const double nx = Fvecx[f1[c0]] + Fvecx[f2[c0]], ny = Fvecy[f1[c0]] + Fvecy[f2[c0]];
        return (u * nx + v * ny) / (std::sqrt(u * u + v * v) * std::sqrt(nx * nx + ny * ny) + 1e-20);
    };
    auto raiseCorners = [&] {
        for (int k = 0; k < 4; ++k) setLevel(pi[k], pj[k], zval[pi[k]][pj[k]][nk] + minDepth - D + 1e-5);
    };
    if (!columnBottom(i, j + 1) && !columnBottom(i, j - 1) && along(Csurfn, Csurfs) > 0.5) raiseCorners();
    if (!columnBottom(i + 1, j) && !columnBottom(i - 1, j) && along(Csurfe, Csurfw) > 0.5) raiseCorners();
}

}  // namespace

void raiseEdgeLevels() {
    const int f229 = Fint(229);
    if (f229 != 1 && f229 != 2) return;
    for (int b = 1; b <= lastBlockRecord(); ++b) {
        if (!isLevelBlockInGrid(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart + 1; i <= r.iend - 1; ++i)
            for (int j = r.jstart + 1; j <= r.jend - 1; ++j) {
                const int c0 = columnBottom(i, j);
                if (!c0) continue;
                if (f229 == 1) raiseTowardsFlow(i, j, topOf(c0));
                else raiseShallowChannel(i, j, c0);
            }
    }
}

void relaxLevelCorrection() {
    const int f271 = Fint(271);
    if ((f271 != 3 && f271 != 4) || !Csurfacework) return;
    forGridPoints([&](const BlockRecord&, int i, int j) {
        const int c = columnBottom(i, j);
        const int bed = bedOf(c);
        if (!c || bed < 1 || bed > NoBedCells) return;
        Csurfacework[bed] = f271 == 3 ? Cf[c] : 0.5 * Csurfacework[bed] + 0.5 * Cf[c];
    });
}
