// Density-driven (baroclinic) pressure force of the U and V equations and the
// stratification term of W, from the water temperature (first water-quality
// row) when the temperature is computed (F 67 1), scaled by F 40.
//
// The hydrostatic pressure of a cell, divided by 9810, is the density-weighted
// depth of its centre: the sum of the level increments I = q(cell) + q(cell
// above), q = relative density times half height, down the column. The force
// on a cell is the horizontal difference of that depth between neighbouring
// columns times the cell's face areas. Variants A (depth-matched), C (aligned
// levels) and D (free levels) add it less its column mean, so that only the
// vertical structure enters here; B (column means) adds the depth-mean force
// of the columns' mean densities plus the local differences. C and D also
// leave the per-cell and per-face gradients for the baroclinic face fluxes.
//
// The relative density is evaluated once per cell and call into Cdensity.
// Each pass adds its column sums' share in a second walk instead of
// computing the local forces twice.
#include "core/flow/flow_sources.h"
#include "core/flow/stratification.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double HalfWeight = 9810.0 * 0.5;
constexpr double AlignedLevels = 1e-7;  // centres closer than this lie at one level
constexpr double Tiny = 1e-30;

enum Side { East, West, North, South, Sides };

inline int neighbour(int c, int side) {
    switch (side) {
    case East: return Ccelle[c];
    case West: return Ccellw[c];
    case North: return Ccelln[c];
    default: return Ccells[c];
    }
}

// The difference of a value across a cell from its two neighbours in one
// direction: central when both exist, one-sided towards the one that does.
inline double difference(bool hasPlus, bool hasMinus, double plus, double own, double minus) {
    if (hasPlus && hasMinus) return 0.5 * (plus - minus);
    if (hasPlus) return plus - own;
    if (hasMinus) return own - minus;
    return 0.0;
}

// What every variant of one call shares.
struct Work {
    const double* r;     // relative density per cell
    const double* area;  // face area component of the equation: Fax for U, Fay for V
    double factor;       // F 40

    double q(int c) const { return c > 0 ? r[c] * Ckdist[c] : 0.0; }
    // Local force of cell c for the cumulative differences X (east-west) and Y (north-south).
    double force(int c, double x, double y) const {
        const double ax = area[Csurfe[c]] + area[Csurfw[c]];
        const double ay = area[Csurfn[c]] + area[Csurfs[c]];
        return (ax * x + ay * y) * HalfWeight;
    }
};

// A walk down a column with the four neighbours at each cell's own layer:
// the level increments of the cell and its neighbours, each neighbour's taken
// with the neighbour met one step earlier, and their running differences.
struct LevelWalk {
    const Work& w;
    double qAbove[Sides + 1] = {};  // own, then the four sides
    double x = 0.0, y = 0.0;
    double eastStep = 0.0, northStep = 0.0;  // I_E - I_O and I_N - I_O of the last cell

    explicit LevelWalk(const Work& work) : w(work) {}

    void step(int c, const int* nb) {
        double inc[Sides + 1];
        const double q0 = w.q(c);
        inc[0] = q0 + qAbove[0];
        qAbove[0] = q0;
        for (int s = 0; s < Sides; ++s) {
            const double qs = w.q(nb[s]);
            inc[s + 1] = qs + qAbove[s + 1];
            qAbove[s + 1] = qs;
        }
        x += difference(nb[East] > 0, nb[West] > 0, inc[1 + East], inc[0], inc[1 + West]);
        y += difference(nb[North] > 0, nb[South] > 0, inc[1 + North], inc[0], inc[1 + South]);
        eastStep = inc[1 + East] - inc[0];
        northStep = inc[1 + North] - inc[0];
    }
};

void neighboursOf(int c, int* nb) {
    for (int s = 0; s < Sides; ++s) nb[s] = neighbour(c, s);
}

bool stepInLevels(int c, const int* nb) {
    for (int s = 0; s < Sides; ++s)
        if (nb[s] > 0 && std::fabs(Czcenter[nb[s]] - Czcenter[c]) > AlignedLevels) return true;
    return false;
}

int columnTop(int c) {
    while (Ccellt[c] > 0) c = Ccellt[c];
    return c;
}

// Variants C (StopAtStep: aligned levels only) and D.
template <bool StopAtStep>
void levelColumn(const Work& w, int top) {
    LevelWalk walk(w);
    double lsum = 0, ksum = 0, xsum = 0, ysum = 0, ex = 0, kx = 0, en = 0, kn = 0, runX = 0, runN = 0;
    int nb[Sides];
    int end = 0;  // the first cell not walked
    for (int c = top; c > 0; c = Ccellb[c]) {
        neighboursOf(c, nb);
        if (StopAtStep && stepInLevels(c, nb)) {
            end = c;
            break;
        }
        walk.step(c, nb);
        const double k = Ckdist[c];
        const double local = w.force(c, walk.x, walk.y);
        Csource[c] -= local * w.factor;
        lsum += local;
        ksum += k;
        xsum += walk.x * k;
        ysum += walk.y * k;
        Cdensitygradx[c] = walk.x;
        Cdensitygrad[c] = walk.y;
        if (nb[East] > 0) {
            runX += walk.eastStep;
            ex += runX * k;
            kx += k;
            Fdensitygrad[Csurfe[c]] = runX;
        }
        if (nb[North] > 0) {
            runN += walk.northStep;
            en += runN * k;
            kn += k;
            Fdensitygrad[Csurfn[c]] = runN;
        }
    }
    // Below a step in the levels the faces carry no gradient.
    for (int c = end; c > 0; c = Ccellb[c]) {
        Cdensitygradx[c] = Cdensitygrad[c] = 0.0;
        if (Ccelle[c] > 0) Fdensitygrad[Csurfe[c]] = 0.0;
        if (Ccelln[c] > 0) Fdensitygrad[Csurfn[c]] = 0.0;
    }
    if (!(ksum > 0.0)) return;
    const double xmean = xsum / ksum, ymean = ysum / ksum;
    const double faceX = -ex / (kx + Tiny), faceN = -en / (kn + Tiny);
    for (int c = top; c != end; c = Ccellb[c]) {
        Csource[c] += lsum * Ckdist[c] / ksum * w.factor;
        Cdensitygradx[c] -= xmean;
        Cdensitygrad[c] -= ymean;
        if (Ccelle[c] > 0) Fdensitygrad[Csurfe[c]] += faceX;
        if (Ccelln[c] > 0) Fdensitygrad[Csurfn[c]] += faceN;
    }
}

// Variant B: the force of the column-mean density differences, spread by
// half height, plus the local forces scaled by dP.
void columnMeansColumn(const Work& w, int top, bool scaled) {
    int nb[Sides];
    neighboursOf(top, nb);
    double sq[Sides] = {}, sk[Sides] = {};
    double ownQ = 0.0, depth = 0.0;
    int bed = top;
    for (int c = top; c > 0; c = Ccellb[c]) {
        ownQ += w.q(c);
        depth += Ckdist[c];
        bed = c;
        for (int s = 0; s < Sides; ++s)
            if (nb[s] > 0) {
                sq[s] += w.q(nb[s]);
                sk[s] += Ckdist[nb[s]];
                nb[s] = Ccellb[nb[s]];
            }
    }
    if (!(depth > 0.0) || !(Ckdist[bed] > 0.0)) return;
    double mean[Sides];
    for (int s = 0; s < Sides; ++s) mean[s] = sq[s] / (sk[s] + Tiny);
    const double own = ownQ / depth;
    neighboursOf(bed, nb);
    const double ax = difference(nb[East] > 0, nb[West] > 0, mean[East], own, mean[West]);
    const double ay = difference(nb[North] > 0, nb[South] > 0, mean[North], own, mean[South]);
    const double column = w.force(bed, ax, ay) * depth / Ckdist[bed] * depth;

    double dP = 1.0;
    if (scaled) {
        LevelWalk walk(w);
        double sum = 0.0;
        for (int c = top; c > 0; c = Ccellb[c]) {
            neighboursOf(c, nb);
            walk.step(c, nb);
            sum += w.force(c, walk.x, walk.y) * w.factor;
        }
        dP = std::min(1.0, std::max(0.1, -column / (-sum + Tiny)));
    }
    LevelWalk walk(w);
    for (int c = top; c > 0; c = Ccellb[c]) {
        neighboursOf(c, nb);
        walk.step(c, nb);
        Csource[c] -= (w.force(c, walk.x, walk.y) * dP - column / depth * Ckdist[c]) * w.factor;
    }
}

// A neighbour column of variant A: its top cell, the difference of the water
// surfaces (own minus its), a search cursor moving down with the target
// levels, and the density-weighted depth summed over the layers above.
struct SideColumn {
    bool known = false;
    double shift = 0.0;
    int cursor = 0;
    double above = 0.0;
};

// Density-weighted half layer of cell a in the neighbour column: the
// neighbour at a's level when there is one, else the density of the
// temperature interpolated at the same depth below that column's surface,
// times a's half height.
double sideHalfLayer(const Work& w, const double* temperature, int a, int side, SideColumn& col) {
    const int n = neighbour(a, side);
    if (n > 0 && std::fabs(Czcenter[n] - Czcenter[a]) <= AlignedLevels) return w.q(n);
    if (!col.known) return 0.0;
    const double target = Czcenter[a] - col.shift;
    int f = col.cursor;
    while (!(Czcenter[f] < target) && Ccellb[f] > 0) f = Ccellb[f];
    col.cursor = f;
    double t = temperature[f];
    const int u = Ccellt[f];
    // No extrapolation: below the lowest cell its own temperature, at the top cell its own.
    if (Czcenter[f] < target && u > 0 && Czcenter[u] > Czcenter[f])
        t += (temperature[u] - t) * (target - Czcenter[f]) / (Czcenter[u] - Czcenter[f]);
    return waterDensity(t) * Ckdist[a];
}

void depthMatchedColumn(const Work& w, const double* temperature, int top) {
    const double surface = Czcenter[top] + Ckdist[top];
    SideColumn col[Sides];
    // Each neighbour column is found from the highest cell that has a neighbour on that side.
    for (int s = 0; s < Sides; ++s)
        for (int c = top; c > 0; c = Ccellb[c]) {
            const int n = neighbour(c, s);
            if (n <= 0) continue;
            const int t = columnTop(n);
            col[s].known = true;
            col[s].shift = surface - (Czcenter[t] + Ckdist[t]);
            col[s].cursor = t;
            break;
        }
    double ownAbove = 0.0, lsum = 0.0, ksum = 0.0;
    for (int e = top; e > 0; e = Ccellb[e]) {
        const double qe = w.q(e);
        const double own = ownAbove + qe;
        ownAbove += 2.0 * qe;
        double h[Sides];
        for (int s = 0; s < Sides; ++s) {
            const double half = sideHalfLayer(w, temperature, e, s, col[s]);
            h[s] = col[s].above + half;
            col[s].above += 2.0 * half;
        }
        const int ne = Ccelle[e], nw = Ccellw[e], nn = Ccelln[e], ns = Ccells[e];
        const double x = difference(ne > 0, nw > 0, h[East], own, h[West]);
        const double y = difference(nn > 0, ns > 0, h[North], own, h[South]);
        const double local = w.force(e, x, y);
        Csource[e] -= local * w.factor;
        lsum += local;
        ksum += Ckdist[e];
    }
    if (!(ksum > 0.0)) return;
    for (int e = top; e > 0; e = Ccellb[e]) Csource[e] += lsum * Ckdist[e] / ksum * w.factor;
}

template <class Column>
void everyColumn(int first, int last, Column column) {
    for (int c = first; c <= last; ++c)
        if (Ccellt[c] == 0) column(c);
}

// W: the vertical density gradient damps vertical motion against stable
// stratification, as a source while the source allows and the rest implicit.
void stratificationTerm(const double* r, int first, int last) {
    const double dt = Freal(17);
    for (int c = first; c <= last; ++c) {
        const int t = Ccellt[c], b = Ccellb[c];
        double g = 0.0;
        if (t > 0 && b > 0)
            g = -(r[t] - r[b]) / (Czcenter[t] - Czcenter[b]);
        else if (b > 0)
            g = -(r[c] - r[b]) / (Ckdist[c] + Ckdist[b]);
        else if (t > 0)
            g = -(r[t] - r[c]) / (Ckdist[c] + Ckdist[t]);
        const double weight = std::max(0.0, dt * Cvol[c] * g * 1000.0 * 9.81);
        const double w = Czvel[c];
        const double o = Csource[c] / (weight * w + 1e-10);
        const double share = o > 0.0 ? std::min(o, 1.0) : 0.0;
        Csource[c] -= weight * share * w;
        Cap[c] += (1.0 - share) * weight;
    }
}

}  // namespace

void baroclinicGradient() {
    if (Fint(67) != 1 || !(Freal(40) > 0.0) || !Cwq || !Cwq[0] || !Cdensity) return;
    const int eq = Equation;
    const int first69 = Fint(69, 1), second69 = Fint(69, 2), f64 = Fint(64);
    const bool horizontal = eq == 1 || eq == 2;
    const bool depthMatched = horizontal && second69 == 3;
    const bool columnMeans = horizontal && (first69 == 2 || first69 == 3) && second69 != 3;
    const bool alignedLevels = horizontal && f64 == 0 && first69 < 2 && second69 != 3;
    const bool freeLevels = horizontal && f64 == 1200 && first69 < 2 && second69 != 3;
    const bool vertical = eq == 3 && first69 > 0 && Gint(40) > 0;
    if (!depthMatched && !columnMeans && !alignedLevels && !freeLevels && !vertical) return;

    const double* temperature = Cwq[0];
    for (int c = 1; c <= NoCells; ++c) Cdensity[c] = waterDensity(temperature[c]);
    const int first = CellFirst, last = CellLast;
    const Work w{Cdensity, eq == 2 ? Fay : Fax, Freal(40)};
    if (depthMatched) everyColumn(first, last, [&](int top) { depthMatchedColumn(w, temperature, top); });
    if (columnMeans) everyColumn(first, last, [&](int top) { columnMeansColumn(w, top, first69 == 3); });
    if (alignedLevels) everyColumn(first, last, [&](int top) { levelColumn<true>(w, top); });
    if (freeLevels) everyColumn(first, last, [&](int top) { levelColumn<false>(w, top); });
    if (vertical) stratificationTerm(Cdensity, first, last);
}
