// Water fraction of the slide block. Each routine walks the block's columns
// from the top down, summing the horizontal pressure force on the column
// above each cell, and turns force over bed area against the cell's pressure
// into a fill indicator; wet counters, the water level per bed cell and its
// smoothing follow. The slope of a grid line is handled as in the pressure
// force of sloping grids (core/grid/sloping_difference.h), so no NaN from a
// steep or degenerate line reaches the indicator. The level of an
// interpolated fill point is a 10 % step towards it, like every other level
// step here; waterFractionSolve solves with the U equation's coefficients
// whatever equation came before.
#include "core/surface/water_fraction.h"

#include <algorithm>
#include <cmath>

#include "core/grid/sloping_difference.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/point_solvers.h"
#include "core/model/case_params.h"
#include "core/model/flow_services.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_blocks.h"

namespace {

constexpr double Density = 1000.0;

// The cells of one block; a neighbour outside it counts as none.
struct Block {
    int first = 1, last = 0;
    int surfFirst = 1, surfLast = 0;
    bool has(int c) const { return c >= first && c <= last; }
    int above(int c) const { return has(Ccellt[c]) ? Ccellt[c] : 0; }
    int below(int c) const { return has(Ccellb[c]) ? Ccellb[c] : 0; }
    int steps() const { return last - first + 1; }
};

bool slideBlock(int b, Block& k) {
    if (b < 1 || b > lastBlockRecord() || !Cwaterfrac || !Cwet || !Cpres) return false;
    const BlockRecord& r = BlockTable[b];
    k.first = std::max(r.cellstart, 1);
    k.last = std::min(r.cellend, NoCells);
    k.surfFirst = std::max(r.surfstart, 1);
    k.surfLast = std::min(r.surfend, NoSurfaces);
    Cwet[0] = 0;
    return k.first <= k.last;
}

// The options of one call.
struct Options {
    double c3, c4, dt;
};
Options readOptions() { return {Freal(236, 3), Freal(236, 4), Freal(17)}; }

inline int west(int c) { return isCell(Ccellw[c]) ? Ccellw[c] : 0; }
inline int east(int c) { return isCell(Ccelle[c]) ? Ccelle[c] : 0; }

// Indicator of a pressure-like value x at cell c.
inline double againstPressure(const Options& o, int c, double x) { return x / (Cpres[c] * o.c4 + o.c3 + 1e-20); }

// |T| over the bed area of cell c (0 without one).
inline double perBedArea(int c, double T) {
    const int f = Csurfb[c];
    return isFace(f) && Faz[f] > 0 ? std::fabs(T) / Faz[f] : 0.0;
}

// The momentum term 2 u_old dk rho / dt (0 without old velocities or a time step).
inline double velocityTerm(const Options& o, int c) {
    if (!Cxvel_old || !(o.dt > 0)) return 0.0;
    return 2.0 * Cxvel_old[c] * Ckdist[c] * Density / o.dt;
}

// Bwaterlevel of the column of cell c; -infinity where there is none.
inline double waterLevelOf(int c) {
    const int b = Bwaterlevel && Cbedcell ? Cbedcell[c] : 0;
    return b >= 1 && b <= NoBedCells ? Bwaterlevel[b] : -HUGE_VAL;
}
inline double* waterLevelRef(int c) {
    const int b = Bwaterlevel && Cbedcell ? Cbedcell[c] : 0;
    return b >= 1 && b <= NoBedCells ? &Bwaterlevel[b] : nullptr;
}

// Vertical pressure difference m over distance f at cell l; Blended mixes
// 0.67 / 0.33 with the pairs reaching the second cell below and above.
template <bool Blended>
void verticalDifference(const Block& k, int l, double& m, double& f) {
    const double* p = Cpres;
    const double* z = Czcenter;
    const int t = k.above(l), w = k.below(l);
    if (t && w) {
        m = p[t] - p[w], f = z[t] - z[w];
        if (Blended) {
            if (const int ww = k.below(w)) m = 0.67 * m + 0.33 * (p[t] - p[ww]), f = 0.67 * f + 0.33 * (z[t] - z[ww]);
            if (const int tt = k.above(t)) m = 0.67 * m + 0.33 * (p[tt] - p[w]), f = 0.67 * f + 0.33 * (z[tt] - z[w]);
        }
    } else if (t) {
        m = p[t] - p[l], f = z[t] - z[l];
    } else if (w) {
        m = p[l] - p[w], f = z[l] - z[w];
    } else {
        m = 0.0, f = 1e-20;
    }
}

// Every column from its top cell down: T sums the horizontal force on the
// side faces above and at cell l (half the top cell's face), then cell(l, T).
template <bool Blended, class PerCell>
void forceWalk(const Block& k, PerCell cell) {
    for (int c = k.first; c <= k.last; ++c) {
        if (k.above(c)) continue;
        double T = 0;
        int steps = 0;
        for (int l = c; l && steps < k.steps(); l = k.below(l), ++steps) {
            double m, f;
            verticalDifference<Blended>(k, l, m, f);
            const double d = slopingDifference(l, east(l), west(l), m, f);
            const double A = 4.0 * Ckdist[l] * Cjdist[l] * (l == c ? 0.5 : 1.0);
            T += d * A;
            cell(l, T);
        }
    }
}

// Step 1.5: with the east and west neighbours' current values.
inline double smoothed(int l, double r) {
    const int u = west(l), v = east(l);
    const double* w = Cwaterfrac;
    if (u && v) return 0.75 * r + 0.125 * w[v] + 0.125 * w[u];
    if (u || v) return 0.875 * r + 0.125 * w[u ? u : v];
    return r;
}

// The bottom cells of the block, each column walked upwards from the one above.
template <class PerCell>
void upwardWalk(const Block& k, PerCell cell) {
    for (int c = k.first; c <= k.last; ++c) {
        if (k.below(c)) continue;
        int steps = 0;
        for (int l = k.above(c); l && steps < k.steps(); l = k.above(l), ++steps) cell(l);
    }
}

// Step 2: a bottom cell is wet; another cell counts up by `dry(l)` where its
// indicator is above 1.1 and it is the top cell or the cell above it lies
// above the level, down by one where the indicator is below 0.9.
template <class DryStep>
void wetCounters(const Block& k, DryStep dry) {
    for (int c = k.first; c <= k.last; ++c) {
        if (k.above(c)) continue;
        int steps = 0;
        for (int l = c; l && steps < k.steps(); l = k.below(l), ++steps) {
            if (!k.below(l)) {
                Cwet[l] = 0;
                continue;
            }
            const int t = k.above(l);
            if (Cwaterfrac[l] > 1.1 && (!t || Czcenter[t] > waterLevelOf(t)))
                Cwet[l] += dry(l);
            else if (Cwaterfrac[l] < 0.9)
                Cwet[l] -= 1;
        }
    }
}

// Step 3: dry spreads upwards from a dry cell.
void propagateDry(const Block& k) {
    upwardWalk(k, [](int l) {
        if (Cwet[l] <= 1 && Cwet[Ccellb[l]] > 1) Cwet[l] = 2;
    });
}

// Step 4 of the counting routines: a wet cell under a cell whose Cwet is at
// least `dryAbove` moves the level 10 % towards their common face, a wet top
// cell towards its top face.
void levelFromWetCells(const Block& k, int dryAbove) {
    if (!Bwaterlevel || !Cbedcell) return;
    for (int c = k.first; c <= k.last; ++c) {
        double* level = waterLevelRef(c);
        if (!level || Cwet[c] > 1) continue;
        const int t = k.above(c);
        if (t && Cwet[t] >= dryAbove)
            *level = 0.05 * (Czcenter[c] + Czcenter[t]) + 0.9 * *level;
        else if (!t)
            *level = 0.1 * (Czcenter[c] + Ckdist[c]) + 0.9 * *level;
    }
}

// Step 4 of the fill-point routines: a cell below 1 moves the level 10 %
// towards its top face when it is the top cell, or towards the point where
// the indicator crosses 1 when the cell above is over 1.
void levelFromFillPoint(const Block& k) {
    if (!Bwaterlevel || !Cbedcell) return;
    const double* w = Cwaterfrac;
    for (int c = k.first; c <= k.last; ++c) {
        double* level = waterLevelRef(c);
        if (!level || !(w[c] < 1.0)) continue;
        const int t = k.above(c);
        if (!t) {
            *level = 0.9 * *level + 0.1 * (Czcenter[c] + Ckdist[c]);
        } else if (w[t] > 1.0) {
            const double v = (1.0 - w[c]) / (w[t] - w[c]);
            *level = 0.9 * *level + 0.1 * ((1.0 - v) * Czcenter[c] + v * Czcenter[t]);
        }
    }
}

// Step 5: over the inner bed cells of the block in increasing order, first
// no level above both neighbours, then none more than two half-heights of its
// lowest cell below both.
void smoothLevels(const Block& k) {
    if (!Bwaterlevel || !Cbedcell) return;
    const int first = Cbedcell[k.first], last = Cbedcell[k.last];
    if (first < 1 || last > NoBedCells || first > last) return;
    double* L = Bwaterlevel;
    for (int b = first + 1; b <= last - 1; ++b) L[b] = std::min(L[b], std::max(L[b - 1], L[b + 1]));
    for (int b = first + 1; b <= last - 1; ++b) {
        const int low = Bcellb ? Bcellb[b] : 0;
        const double dk = isCell(low) ? Ckdist[low] : 0.0;
        L[b] = std::max(L[b], std::min(L[b - 1], L[b + 1]) - 2.0 * dk);
    }
}

// Step 6 of the counting routines: one step towards dry above the level,
// towards wet below it.
void levelCounters(const Block& k) {
    if (!Bwaterlevel || !Cbedcell) return;
    for (int c = k.first; c <= k.last; ++c) {
        const double level = waterLevelOf(c), z = Czcenter[c];
        if (z > level && Cwet[c] <= 1)
            Cwet[c] += 1;
        else if (z < level && Cwet[c] > 0)
            Cwet[c] -= 1;
    }
}

// Step 6 of the fill-point routines: wet below the level, dry above.
void twoValuedWet(const Block& k) {
    if (!Bwaterlevel || !Cbedcell) return;
    for (int c = k.first; c <= k.last; ++c) Cwet[c] = waterLevelOf(c) > Czcenter[c] ? 0 : 2;
}

// Every column made non-decreasing upwards.
void nonDecreasingUpwards(const Block& k) {
    upwardWalk(k, [](int l) { Cwaterfrac[l] = std::max(Cwaterfrac[l], Cwaterfrac[Ccellb[l]]); });
}

// A peak above both east-west neighbours capped at 0.525 x their sum.
void capPeaks(const Block& k) {
    auto cap = [](int l) {
        const int u = west(l), v = east(l);
        double& w = Cwaterfrac[l];
        if (u && v && w > Cwaterfrac[u] && w > Cwaterfrac[v]) w = std::min(w, 0.525 * (Cwaterfrac[u] + Cwaterfrac[v]));
    };
    for (int c = k.first; c <= k.last; ++c) {
        if (k.below(c)) continue;
        int steps = 0;
        for (int l = c; l && steps < k.steps(); l = k.above(l), ++steps) cap(l);
    }
}

// The pressure integral of the column of top cell n at the level of cell l,
// 0 for no column.
inline double integralAt(int n, int l) { return n ? columnPressureIntegral(n, Czcenter[l]) : 0.0; }

}  // namespace

void waterFraction(int block) {
    Block k;
    if (!slideBlock(block, k)) return;
    const Options o = readOptions();
    forceWalk<false>(k, [&](int l, double T) {
        const double r = 0.9 * Cwaterfrac[l] + 0.1 * againstPressure(o, l, perBedArea(l, T) + velocityTerm(o, l));
        Cwaterfrac[l] = smoothed(l, r);
    });
    wetCounters(k, [](int) { return 1; });
    propagateDry(k);
    levelFromWetCells(k, 2);
    smoothLevels(k);
    levelCounters(k);
}

void waterFraction2(int block) {
    Block k;
    if (!slideBlock(block, k)) return;
    const Options o = readOptions();
    forceWalk<true>(k, [&](int l, double T) {
        const double r = 0.95 * Cwaterfrac[l] + 0.05 * againstPressure(o, l, perBedArea(l, T));
        Cwaterfrac[l] = smoothed(l, r);
    });
    capPeaks(k);
    nonDecreasingUpwards(k);
    levelFromFillPoint(k);
    smoothLevels(k);
    twoValuedWet(k);
}

void waterFractionSolve(int block) {
    Block k;
    if (!slideBlock(block, k)) return;
    const Options o = readOptions();
    for (int c = k.first; c <= k.last; ++c)
        Cap[c] = Caw[c] = Cae[c] = Cas[c] = Can[c] = Cat[c] = Cab[c] = Csource[c] = 0.0;

    const int equation = Equation, cellFirst = CellFirst, cellLast = CellLast;
    double* const field = Cf;
    Equation = 1;
    computeFaceCoefficients(k.surfFirst, k.surfLast);
    forceWalk<false>(k, [&](int l, double T) {
        // The small part keeps a cell without neighbours at its own value.
        Cap[l] = Caw[l] + Cae[l] + Cas[l] + Can[l] + Cat[l] + Cab[l] + 1e-20;
        Csource[l] = (againstPressure(o, l, perBedArea(l, T)) - 1.0) * Cap[l];
    });
    Cf = Cwaterfrac;
    Cf[0] = 0.0;
    CellFirst = k.first, CellLast = k.last;
    solveEquation();
    CellFirst = cellFirst, CellLast = cellLast;
    Cf = field;
    Equation = equation;

    nonDecreasingUpwards(k);
    levelFromFillPoint(k);
    smoothLevels(k);
    twoValuedWet(k);
}

void waterFraction3(int block) {
    Block k;
    if (!slideBlock(block, k)) return;
    const Options o = readOptions();
    for (int c = k.first; c <= k.last; ++c) {
        if (k.above(c)) continue;
        const int u = west(c), v = east(c);
        int steps = 0;
        for (int l = c; l && steps < k.steps(); l = k.below(l), ++steps) {
            double f = 0;
            if (u && v)
                f = integralAt(u, l) - integralAt(v, l);
            else if (u)
                f = 2.0 * (integralAt(u, l) - integralAt(c, l));
            else if (v)
                f = 2.0 * (integralAt(c, l) - integralAt(v, l));
            const int bottom = Csurfb[l];
            const double perArea = isFace(bottom) && Faz[bottom] > 0 ? std::fabs(f) * Cjdist[l] / Faz[bottom] : 0.0;
            Cwaterfrac[l] = againstPressure(o, l, perArea + velocityTerm(o, l));
        }
    }
    wetCounters(k, [](int l) { return static_cast<int>(Cwaterfrac[l]); });
    propagateDry(k);
    levelFromWetCells(k, 1);
    smoothLevels(k);
    levelCounters(k);
}

double columnPressureIntegral(int c, double x) {
    const double L = Wreal(1, 3);
    double s = 0;
    int steps = 0;
    for (int l = c; isCell(l) && steps < NoCells; l = Ccellb[l], ++steps) {
        const double bottom = Czcenter[l] - Ckdist[l], top = Czcenter[l] + Ckdist[l];
        if (bottom > L)
            s += Cpres[l] * 2.0 * Ckdist[l];
        else if (top > L)
            s += (top - x) * Cpres[l];
        else
            break;
    }
    return s;
}
