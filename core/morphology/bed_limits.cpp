// The limits the bed-change variants share: the edge-erosion limit of F 222
// and the bed-slope limit of F 451. Neither moves the bed-change field
// Surfaces[1]; the slope limit moves only the bed layers.
#include <algorithm>
#include <cmath>

#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_g.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"
#include "core/morphology/bed_change.h"
#include "core/morphology/bed_layers.h"

namespace {

constexpr double FluxZero = 1e-10;

// The side neighbours of a column's lowest cell.
struct Sides {
    bool east, south, west, north;
};

Sides sidesOf(int c) {
    return {isCell(Ccelle[c]), isCell(Ccells[c]), isCell(Ccellw[c]), isCell(Ccelln[c])};
}

// Water depth of the column: twice the sum of the half heights of its cells.
double columnDepth(int c) {
    double half = 0.0;
    for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) half += Ckdist[c];
    return 2.0 * half;
}

void resetToInitial(int p, int q) {
    if (inPlan(p, q)) zval[p][q][1] = Surfaces[0][p][q];
}

// The plan area a grid point's level stands for: a quarter of each column
// of the block around it.
double pointArea(const BlockRecord& r, int p, int q) {
    double a = 0.0;
    for (int ii = p; ii <= p + 1; ++ii)
        for (int jj = q; jj <= q + 1; ++jj)
            if (ii >= r.istart && ii <= r.iend && jj >= r.jstart && jj <= r.jend) a += 0.25 * areaij[ii][jj];
    return a;
}

// F 222 1: an outflow edge column has its two edge points lowered to the
// level the water depth of the column allows; the lowered bed is booked by
// the area the point stands for, which it shares with the edge column
// beside (a quarter of the column's own area booked half of what left).
void lowerOutflowEdge(const BlockRecord& r, int i, int j, int c, int b, double kgPerVolume) {
    if (i != r.istart && i != r.iend && j != r.jstart && j != r.jend) return;
    if (!(Binflow[b] < -FluxZero)) return;
    const Sides s = sidesOf(c);
    int p[2], q[2];
    if (!s.east && s.south && s.north && s.west) {
        p[0] = i, q[0] = j, p[1] = i, q[1] = j - 1;
    } else if (!s.west && s.south && s.north && s.east) {
        p[0] = i - 1, q[0] = j, p[1] = i - 1, q[1] = j - 1;
    } else if (!s.south && s.east && s.west && s.north) {
        p[0] = i - 1, q[0] = j - 1, p[1] = i, q[1] = j - 1;
    } else if (!s.north && s.east && s.west && s.south) {
        p[0] = i, q[0] = j, p[1] = i - 1, q[1] = j;
    } else {
        return;  // a corner of the domain, or no edge
    }
    const double depth = columnDepth(c);
    for (int k = 0; k < 2; ++k) {
        if (!inPlan(p[k], q[k])) continue;
        const double d = zval[p[k]][q[k]][nk] - depth - zval[p[k]][q[k]][1];
        if (!(d < 0)) continue;
        zval[p[k]][q[k]][1] += d;
        BedOutflowMoveDefect += -d * pointArea(r, p[k], q[k]) * kgPerVolume;
    }
}

// F 222 2: the edge points of inflow and outflow columns keep the initial bed.
void keepInitialEdge(const BlockRecord& r, int i, int j, int c, int b) {
    if (!(std::fabs(Binflow[b]) > FluxZero)) return;
    const Sides s = sidesOf(c);
    if (i == r.iend && !s.east && s.west) resetToInitial(i, j), resetToInitial(i, j - 1);
    if (i == r.istart && !s.west && s.east) resetToInitial(i - 1, j), resetToInitial(i - 1, j - 1);
    if (j == r.jstart && !s.south && s.north) resetToInitial(i - 1, j - 1), resetToInitial(i, j - 1);
    if (j == r.jend && !s.north && s.south) resetToInitial(i, j), resetToInitial(i - 1, j);
}

// F 222 3: an outflow column keeps the initial bed at all four corners.
void keepInitialOutflow(int i, int j, int b) {
    if (!(Binflow[b] < -FluxZero)) return;
    resetToInitial(i, j);
    resetToInitial(i - 1, j);
    resetToInitial(i - 1, j - 1);
    resetToInitial(i, j - 1);
}

// ---- The bed-slope limit. ----

// A column of the slope limit: its bed cell and its layer level, read afresh.
struct SlopeColumn {
    int b, i, j;
};

bool slopeColumn(int i, int j, SlopeColumn& col) {
    if (!inPlan(i, j) || i < 1 || j < 1) return false;
    const int b = pointbed[i][j];
    if (b < 1 || b > NoBedCells || Bcellb[b] <= 0) return false;
    col = {b, i, j};
    return true;
}

double levelOf(const SlopeColumn& col) { return layerLevel(col.b, col.i, col.j); }

// The per-size change of a column set, then the layers changed by m.
void changeColumn(const SlopeColumn& col, const double* perSize, double sign, double m) {
    for (int n = 1; n <= nfractions; ++n) Bbedchange[n][col.b] = sign * perSize[n];
    ChangeLayers(col.b, m);
}

// Moves sediment between the middle column p and its neighbours behind and
// ahead (i-1 and i+1, or j-1 and j+1) where p stands more than s L above or
// below their mean: an excess goes ahead first, a deficit is taken from
// behind first.
void limitSlopeAt(const SlopeColumn& behind, const SlopeColumn& p, const SlopeColumn& ahead, double sL) {
    double part[MaxFractions + 1];
    const double mean = 0.5 * (levelOf(behind) + levelOf(ahead)), level = levelOf(p);
    const double excess = level - mean - sL, deficit = mean - level - sL;
    if (excess > 0) {
        const double h = 0.5 * excess;
        erodedComposition(p.b, part, -h);
        changeColumn(p, part, -1.0, -h);
        for (int n = 1; n <= nfractions; ++n) part[n] *= 0.5;
        changeColumn(ahead, part, 1.0, 0.5 * h);
        changeColumn(behind, part, 1.0, 0.5 * h);
    } else if (deficit > 0) {
        const double q = 0.25 * deficit;
        for (const SlopeColumn* from : {&behind, &ahead}) {
            erodedComposition(from->b, part, -q);
            changeColumn(*from, part, -1.0, -q);
            changeColumn(p, part, 1.0, q);
        }
    }
}

}  // namespace

void limitBedSlope() {
    const int option = Fint(451, 1);
    if ((option != 1 && option != 2) || !Bbedchange || nfractions < 1 || nfractions > MaxFractions) return;
    const double s = std::max(Freal(451, 2), 0.0);
    forEachBedBlock([&](int bl) {
        const BlockRecord& r = BlockTable[bl];
        SlopeColumn w, p, e;
        // Along i: L is twice the distance between the midpoints of the column's i-sides.
        for (int i = r.istart + 1; i <= r.iend - 1; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                if (!slopeColumn(i - 1, j, w) || !slopeColumn(i, j, p) || !slopeColumn(i + 1, j, e)) continue;
                const double L = std::hypot(Xgrid[i][j] + Xgrid[i][j - 1] - Xgrid[i - 1][j] - Xgrid[i - 1][j - 1],
                                            Ygrid[i][j] + Ygrid[i][j - 1] - Ygrid[i - 1][j] - Ygrid[i - 1][j - 1]);
                limitSlopeAt(w, p, e, s * L);
            }
        if (option != 2) return;
        for (int j = r.jstart + 1; j <= r.jend - 1; ++j)
            for (int i = r.istart; i <= r.iend; ++i) {
                if (!slopeColumn(i, j - 1, w) || !slopeColumn(i, j, p) || !slopeColumn(i, j + 1, e)) continue;
                const double L = std::hypot(Xgrid[i][j] + Xgrid[i - 1][j] - Xgrid[i][j - 1] - Xgrid[i - 1][j - 1],
                                            Ygrid[i][j] + Ygrid[i - 1][j] - Ygrid[i][j - 1] - Ygrid[i - 1][j - 1]);
                limitSlopeAt(w, p, e, s * L);
            }
    });
}

void limitEdgeErosion() {
    const int option = Fint(222);
    if (option < 1 || option > 3 || !Binflow) return;
    const double kgPerVolume = 1000.0 * Freal(11, 1) * Freal(26);
    forEachBedBlock([&](int bl) {
        const BlockRecord& r = BlockTable[bl];
        forEachBlockColumn(bl, [&](int i, int j) {
            const int c = columnBottom(i, j);
            if (c <= 0) return;
            const int b = Cbedcell[c];
            if (b < 1 || b > NoBedCells) return;
            if (option == 1)
                lowerOutflowEdge(r, i, j, c, b, kgPerVolume);
            else if (option == 2)
                keepInitialEdge(r, i, j, c, b);
            else
                keepInitialOutflow(i, j, b);
        });
    });
}
