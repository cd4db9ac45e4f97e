// Assembly of the column level equations (F 36 4, 7, 8, 9). F 36 9 is a
// friction-conveyance (Manning) balance for the level with a time term; the
// correction equations weight the level flux to each neighbour by the flow
// direction and the Froude number, so that information travels downstream in
// subcritical and upstream-only in supercritical flow.
// Mends: a still column (Fr 0) divides by Fr + 1e-20; a missing cell in the
// convection walk counts with velocity 0, never with element 0.
#include "core/surface/column_level_equations.h"

#include <algorithm>
#include <cmath>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f1.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_blocks.h"
#include "core/surface/surface_block_solver.h"
#include "core/surface/weir_factors.h"

namespace {

constexpr double RhoG = 9810;
constexpr double Gravity = 9.81;

// Neighbour slots of the nine-point stencils, in the order they are visited.
constexpr int N = SlotN, NW = SlotNW, W = SlotW, SW = SlotSW, S = SlotS, SE = SlotSE, E = SlotE, NE = SlotNE;
constexpr int Slots = NinePointSlots;

// Returns 0 for a missing cell as well as for a missing neighbour, so lookups can be chained
// without a test at each step.
int at(const int* a, int c) { return isCell(c) ? (isCell(a[c]) ? a[c] : 0) : 0; }
int bedOf(int c) { return isCell(c) && Cbedcell ? Cbedcell[c] : 0; }
double froudeOf(int c) { return Bfroude[bedOf(c)]; }
double topLevel(int c) { return Czcenter[c] + Ckdist[c]; }
double clampAbs(double x, double limit) { return std::max(-limit, std::min(limit, x)); }

double planDistance(int a, int b) {
    const double dx = Cxcenter[a] - Cxcenter[b], dy = Cycenter[a] - Cycenter[b];
    return std::sqrt(dx * dx + dy * dy);
}

double columnHalfHeights(int c0) {
    double h = 0;
    for (int c = c0, n = 0; isCell(c) && n < NoCells; c = Ccellt[c], ++n) h += Ckdist[c];
    return h;
}

int columnCellCount(int c0) {
    int n = 0;
    for (int c = c0; isCell(c) && n < NoCells; c = Ccellt[c]) ++n;
    return n;
}

double depthAt(int i, int j) { return inPlan(i, j) ? zval[i][j][nk] - zval[i][j][1] : 0.0; }

template <typename F>
void forLevelBlocks(F&& f) {
    for (int b = 1; b <= lastBlockRecord(); ++b)
        if (isLevelBlockInGrid(b)) f(BlockTable[b]);
}

// Smooth switch on the flow direction: close to 1 for a neighbour upstream (a = -0.2), 0.5 across
// the flow (a = 0) and close to 0 downstream (a = 0.2).
double tanhWeight(double a) { return (std::tanh(-20 * a) + 1) / 2; }

// Weight of one neighbour for F 278 1..21. a is the cosine between the flow and the direction to
// the neighbour, positive downstream; v is handed back for a number without a formula.
double variantWeight(int f278, double a, double Fr, double v) {
    const double T = tanhWeight(a);
    const double o = 1.1 / (Fr + 0.1), g = 1 / (Fr + 0.1);
    // Used by variants 19 and 20. Cut to 0..1 it is 1 when a <= 0 or Fr <= 1, and 0 only when a >=
    // 0.2 and Fr >= 1.2.
    const double t = 5 * std::max(0.2 - a, 1.2 - Fr);
    auto clamp = [](double x, double lo, double hi) { return std::max(lo, std::min(hi, x)); };
    auto base10 = [&] { return std::max(0.0, a) + clamp(10 * (Fr - 0.2), 0, 10); };
    switch (f278) {
    case 1: return std::max(0.0, (1 - Fr) * a);
    case 2: return (1 - Fr) * a > 0 ? 0.1 + (1 - Fr) * a : 0.1;
    case 3: return std::max(0.0, (1.3 - Fr) * a);
    case 4: return std::max(0.0, (2 - Fr) * a);
    case 5:
    case 9: return 1;
    case 6: return a < -0.1 ? 0 : 1;
    case 7:
        // Full weight up to Fr 1, then a linear fall to 0 at Fr 2, so Fr 1.5 gives 0.5.
        if (a > -0.1 && Fr < 2) return std::min(1.0, 2 - Fr);
        if (a < -0.5 && Fr > 2) return a * a * (Fr - 1);
        return 0;
    case 8: return ((Fr > 1 && a < 0) || (Fr < 1 && a > 0)) ? 1 : 0;
    case 10: return base10();
    case 11: return base10() + std::max(0.0, -a) * clamp(100 * (Fr - 1), 0, 100);
    case 12: return (Fr > 1 && a < 0) ? 0 : base10();
    case 13:
        if (Fr > 0.9 && Fr < 1.1 && a > 0) return std::max(T, 5 * (1.1 - Fr));
        if (Fr < 0.9 && a > 0) return std::max(T, g);
        return T;
    case 14: return std::max(T, g);
    case 15: {
        const double B = Freal(351, 2);
        // Falls linearly from 1 just above Fr 1 to 0 at Fr = B; the small term keeps the division
        // finite for B = 1.
        if (Fr > 1 && Fr < B && a > 0) return std::max(T, (B - Fr) / (B - 1 + 1e-8));
        if (Fr < 1 && a > 0) return std::max(T, o);
        return T;
    }
    case 16:
    case 18: {
        const double base = f278 == 16 ? T : (std::tanh(10 * (-a - 0.1)) + 1) / 2;
        // Falls from 1 to 0 between Fr 1 and 1.1. The subcritical weight o also tends to 1 at Fr
        // 1, so the two branches approach the same value there.
        if (Fr > 1 && Fr < 1.1 && a > 0) return std::max(base, 10 * (1.1 - Fr));
        if (Fr < 1 && a > 0) return std::max(base, o);
        return base;
    }
    case 17: return (Fr < 1 && a > 0) ? std::max(T, o) : T;
    case 19: return clamp(t, 0, 1);
    case 20: {
        const double r = clamp(t, 0, 1);
        // The last factor fades the subcritical weight in, from 0 at a = -0.1 to its full size at
        // a = 0.1.
        return (Fr < 1 && a > -0.1) ? std::max(r, o * std::min(1.0, 5 * (a + 0.1))) : r;
    }
    case 21: return std::max(0.0, a);
    default: return v;
    }
}

}  // namespace

void ninePointNeighbours(int c, int nb[NinePointSlots]) {
    nb[N] = at(Ccelln, c);
    nb[W] = at(Ccellw, c);
    nb[S] = at(Ccells, c);
    nb[E] = at(Ccelle, c);
    // A corner cell is sought through the north or south neighbour first and through the west or
    // east one if that path is broken, so one missing side cell does not remove the diagonal.
    auto corner = [](int first, int second) { return first ? first : second; };
    nb[NW] = corner(at(Ccellw, nb[N]), at(Ccelln, nb[W]));
    nb[SW] = corner(at(Ccellw, nb[S]), at(Ccells, nb[W]));
    nb[SE] = corner(at(Ccelle, nb[S]), at(Ccells, nb[E]));
    nb[NE] = corner(at(Ccelle, nb[N]), at(Ccelln, nb[E]));
}

void storeNinePointWeights(int c, const double w[NinePointSlots]) {
    Can[c] = w[N];
    Caw[c] = w[W];
    Cas[c] = w[S];
    Cae[c] = w[E];
    if (!Caee) return;  // corner arrays exist only for the nine-point methods
    // The doubled letters do not name their corner: Cann is north-west, Caww south-west, Cass
    // south-east and Caee north-east. Code that reads these arrays has to use the same pairing.
    Cann[c] = w[NW];
    Caww[c] = w[SW];
    Cass[c] = w[SE];
    Caee[c] = w[NE];
}

void startCorrectionEquation(bool nine) {
    Ckdist[0] = 0;
    for (int c = std::max(CellFirst, 0); c <= CellLast; ++c) {
        Caw[c] = Cas[c] = Can[c] = Cae[c] = Cat[c] = Cab[c] = Csource[c] = Cf[c] = 0;
        if (nine && Caee) Caee[c] = Caww[c] = Cass[c] = Cann[c] = 0;
        // A cell that gets no column equation keeps this small diagonal with no neighbours and no
        // source, so its correction is 0 and a division by Cap stays finite.
        Cap[c] = 1e-4;
    }
    if (nine && inPlan(iPres, jPres)) zval[iPres][jPres][nk + 1] = GlobZRef;
}

// The cell whose coefficients carry the column's equation. Assembly and convection both go through
// this choice; if one used another cell, its terms would land in a different equation.
int levelEquationCell(int i, int j) {
    const int c0 = columnBottom(i, j);
    return (Fint(36) == 9 && F64Flag == 1) ? topOf(c0) : c0;
}

// With F 278 0 only two cases get a weight of their own: upstream neighbours in supercritical flow
// and downstream neighbours in subcritical flow. The additions at the end apply to every case,
// also where the weight is 0.
double froudeWeight(double a, double Fr, double v) {
    const int f278 = Fint(278);
    double r = v;
    if (f278 == 0) {
        // Both curves are parabolas near a = 0, which weakens neighbours across the flow, and join
        // their straight parts without a jump: q is 0.2 at a = -0.2 and p is 0.1 at a = 0.1.
        const double q = a > -0.2 ? 5 * a * a : -a;
        double p = a < 0.1 ? 10 * a * a : a;
        r = 0;
        if (Fint(36) != 7) {
            // Examples: Fr 1.5 with a = -0.5 gives 0.75, and Fr 0.5 with a = 0.5 gives 1.03.
            if (Fr > 1 && a < 0) r = Fr * q;
            else if (Fr < 1 && a > 0) r = p / (Fr + 1e-20) + 0.03;
        } else {
            // The factor Fr - 1 lets the weight grow from 0 at critical flow and reaches 1 at Fr
            // 2, where the second form takes over.
            if (Fr > 1 && a < 0) r = Fr < 2 ? q * (Fr - 1) : q;
            else if (Fr < 1 && a > 0) {
                // The factor is 1 at Fr 0.75 and rises to 4 at Fr 0, so the weight stays bounded
                // in still water, where the form above divides by Fr.
                if (Fr < 0.75) p *= 4 - 4 * Fr;
                r = p + 0.03;
            }
        }
    } else if (f278 > 0 && Fint(36) != 0) {
        r = variantWeight(f278, a, Fr, v);
    }
    if (Fint(154, 1) == 5) r += Freal(154, 2);
    return r + Freal(406);
}

double levelFlux(int n, int c, double d) {
    double s = (Cpres[c] - Cpres[n]) / (RhoG * d + 1e-20);
    if (Fint(477) > 2) s *= WeirSlopeFactor;
    s = clampAbs(s, Freal(246, 4));
    return s * d - (topLevel(c) - topLevel(n));
}

// Works in two passes. The first visits each face once, from its east or north column, and writes
// the coefficient of both columns. The second sums them into Cap, so it can start only when the
// faces of all blocks are done.
void assembleLevelEquation9() {
    // Element 0 stands for a missing neighbour, whose half height must add nothing to the face
    // depth.
    Ckdist[0] = 0;
    for (int c = std::max(CellFirst, 0); c <= CellLast; ++c)
        Caw[c] = Cas[c] = Can[c] = Cae[c] = Cat[c] = Cab[c] = Csource[c] = Cap[c] = Cf[c] = 0;

    const double M = Wreal(1, 1);
    const int f470 = Fint(470);
    const bool capSpeed = Fint(473) > 0;
    const double q1 = GroupDischarge[1] * 0.001;

    // Conveyance of the face between the column of c and its neighbour n,
    // summed over the column's cells: face flux, and the mean depth of both.
    auto conveyance = [&](int c0, int c, int n, const int* faceOf, const int* nbOf, const double* across,
                          const double* along, double floor, bool cap) {
        double F = 0, h = 0;
        for (int k = c0, steps = 0; isCell(k) && steps < NoCells; k = Ccellt[k], ++steps) {
            F += Fflux[faceOf[k]];
            // Half heights of both columns add up to their mean depth: depths 1.0 and 1.2 give 0.5
            // + 0.6 = 1.1.
            h += Ckdist[k] + Ckdist[at(nbOf, k)];
        }
        const double A = (across[c] + across[n]) * h;
        // The floor keeps U above 0; without it a face with no flux would get an enormous
        // conveyance.
        double U = std::max(std::fabs(F * 0.001 / (A + 1e-30)), floor);
        // This speed corresponds to Froude number 2 at the face depth.
        if (cap) U = std::min(U, 2 * std::sqrt(Gravity * h));
        // Manning's law divided by the present speed, which makes the flow through the face linear
        // in the level difference: K times that difference. The speed is therefore one iteration
        // behind.
        return A * M * M * std::pow(h, 1.33333) / ((along[c] + along[n]) * U + 1e-30);
    };

    forLevelBlocks([&](const BlockRecord& r) {
        for (int i = r.istart; i <= r.iend; ++i) {
            double Ai = 0;
            for (int j = r.jstart; j <= r.jend; ++j)
                for (int k = columnBottom(i, j), steps = 0; k && steps < NoCells; k = at(Ccellt, k), ++steps)
                    Ai += Fareas[Csurfw[k]];
            // A fifth of the mean velocity through the cross-section, itself at least 0.001: 50
            // through an area of 100 gives 0.1. F 470 1 uses it as speed floor for the west faces,
            // 2 and above for the south faces too.
            const double G = 0.2 * std::max(0.001, q1 / (Ai + 1e-30));
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int c0 = columnBottom(i, j);
                if (!c0) continue;
                const int c = levelEquationCell(i, j);
                const int w = at(Ccellw, c), s = at(Ccells, c);
                if (w) {
                    const double K = conveyance(c0, c, w, Csurfw, Ccellw, Cjdist, Cidist, f470 <= 0 ? 1e-4 : G, capSpeed);
                    // The same conveyance is divided by each column's own plan area, so the two
                    // coefficients of a face differ where the areas do.
                    Caw[c] = K / areaij[i][j];
                    Cae[w] = K / areaij[i - 1][j];
                } else {
                    Caw[c] = 0;
                }
                if (s) {
                    const double K = conveyance(c0, c, s, Csurfs, Ccells, Cidist, Cjdist, f470 <= 1 ? 1e-4 : G, false);
                    Cas[c] = K / areaij[i][j];
                    Can[s] = K / areaij[i][j - 1];
                } else {
                    Cas[c] = 0;
                }
                // East and north coefficients are written when the neighbour on that side has its
                // turn, so only a side without a neighbour is set here.
                if (!at(Ccelle, c)) Cae[c] = 0;
                if (!at(Ccelln, c)) Can[c] = 0;
            }
        }
    });

    const int f322 = Fint(322, 1);
    const double dt = Freal(17);
    // Reciprocal of the time scale of the time term: the time step, ten times it, the F 292 value
    // or the geometric mean of step and value. A step of 4 and a value of 100 give 1/20.
    double d = 1 / dt;
    if (f322 == 4) d = 1 / (10 * dt);
    else if (f322 == 2) d = 1 / Freal(292, 2);
    else if (f322 == 3) d = 1 / std::sqrt(dt * Freal(292, 2));

    forLevelBlocks([&](const BlockRecord& r) {
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int c0 = columnBottom(i, j);
                if (!c0) continue;
                const int c = levelEquationCell(i, j);
                Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c];
                // The present level, as the mean of the column's four corner points, is the old
                // value of the time term.
                Cf[c] = 0.25 * (zval[i - 1][j - 1][nk] + zval[i - 1][j][nk] + zval[i][j - 1][nk] + zval[i][j][nk]);
                if (f322 <= 0) continue;
                const double y = f322 == 5 ? std::max(0.0, froudeOf(c0) - 0.1) + d : d;
                // The same y goes into source and diagonal, so the term pulls towards the old
                // level and vanishes once the level no longer changes.
                Csource[c] += y * Cf[c];
                Cap[c] += y;
            }
    });
}

// Adds to the sources of the equations from assembleLevelEquation9, which clears Csource, so it
// must be called after it.
void addLevelConvection() {
    // Mean velocity along the face normal (nx, ny) of the column of p at the
    // levels where the other column has a cell, and the other way round.
    auto meanNormal = [](int p, int q, double nx, double ny, double& up, double& uq) {
        double sp = 0, sq = 0;
        int np = 0, nq = 0;
        for (int steps = 0; (p || q) && steps < NoCells; ++steps) {
            // Each mean counts the levels of the other column. If p has two cells with normal
            // velocity 1 and q has three, up is 2/3, because p counts as 0 on the third level.
            if (q) {
                sp += p ? Cxvel[p] * nx + Cyvel[p] * ny : 0.0;
                ++np;
            }
            if (p) {
                sq += q ? Cxvel[q] * nx + Cyvel[q] * ny : 0.0;
                ++nq;
            }
            p = at(Ccellt, p);
            q = at(Ccellt, q);
        }
        up = np ? sp / np : 0.0;
        uq = nq ? sq / nq : 0.0;
    };
    auto bottomArea = [](int c) { return Faz[Csurfb[lowestOf(c)]] + 1e-30; };

    forLevelBlocks([&](const BlockRecord& r) {
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int c0 = columnBottom(i, j);
                if (!c0) continue;
                const int c = levelEquationCell(i, j);
                struct Side {
                    int nb;
                    const int* face;
                    const double* dist;
                    int i1, j1, i2, j2;
                };
                const Side sides[2] = {{at(Ccellw, c), Csurfw, Cidist, i - 1, j - 1, i - 1, j},
                                       {at(Ccells, c), Csurfs, Cjdist, i - 1, j - 1, i, j - 1}};
                for (const Side& sd : sides) {
                    if (!sd.nb) continue;
                    const double D = 0.5 * (depthAt(sd.i1, sd.j1) + depthAt(sd.i2, sd.j2));
                    double A = 0;
                    for (int k = c0, steps = 0; k && steps < NoCells; k = at(Ccellt, k), ++steps) A += Fareas[sd.face[k]];
                    const int f = sd.face[c];
                    double up, uw;
                    // The walk goes upwards, so both columns start from their lowest cell,
                    // although the neighbour was found from the equation's cell.
                    meanNormal(c0, lowestOf(sd.nb), Fvecx[f], Fvecy[f], up, uw);
                    const double T = D * A * (up - uw) / (sd.dist[c] + sd.dist[sd.nb]);
                    // What one column loses the other gains, each per its own bottom area.
                    // Handling only west and south sides keeps a face from being counted twice.
                    Csource[c] -= T / bottomArea(c);
                    Csource[sd.nb] += T / bottomArea(sd.nb);
                }
            }
    });
}

// Builds an equation for the level change of each wet column from its four side neighbours. Fluxes
// are measured between top cells, but the coefficients are stored at the bottom cell.
void assembleLevelEquation4() {
    for (int c = std::max(CellFirst, 0); c <= CellLast; ++c) {
        Caw[c] = Cas[c] = Can[c] = Cae[c] = Cat[c] = Cab[c] = Csource[c] = Cf[c] = 0;
        Cap[c] = 1e-4;
    }
    const int f246a = Fint(246, 1), f246b = Fint(246, 2);
    const int f322 = Fint(322, 1);

    forWetLevelColumns([&](int, int, int c0) {
        const int g = topOf(c0);
        double su = 0, sk = 0, h = 0;
        for (int k = c0, steps = 0; k && steps < NoCells; k = at(Ccellt, k), ++steps) {
            su += (Cxvel[k] * Cxvel[k] + Cyvel[k] * Cyvel[k]) * Ckdist[k];
            sk += Ckdist[k];
        }
        h = 2 * sk;
        // Root mean square speed weighted by cell height, so thin cells count less.
        const double Urms = std::sqrt(su / (sk + 1e-20));
        const double Fr = Urms / std::sqrt(Gravity * h + 1e-20);
        const int from = F64Flag == 1 ? g : c0;
        const int nb[4] = {topOf(at(Ccellw, from)), topOf(at(Ccelle, from)), topOf(at(Ccells, from)),
                           topOf(at(Ccelln, from))};
        double* coef[4] = {&Caw[c0], &Cae[c0], &Cas[c0], &Can[c0]};
        const double speed = std::sqrt(Cxvel[g] * Cxvel[g] + Cyvel[g] * Cyvel[g] + 1e-20);

        // The vertical part of the bottom face's normal, so acos(C) is the angle of the bed. In
        // supercritical flow a steep bed takes the depth from the friction law, a flatter one the
        // critical depth.
        const double C = Fvecz[Csurfb[c0]];
        double hb = 0;
        if (C < 0.9 && Fr > 1)
            hb = std::pow(Urms * h / (26 / std::pow(Croughness[c0], 1.0 / 6) * std::sqrt(std::acos(C)) + 1e-20), 0.6);
        else if (C > 0.9 && Fr > 1)
            hb = std::pow(Urms * h / 3.132091952673165, 0.666666666667);
        // Turns the depth into a change from the present one. Speed 4 at depth 0.5 on a flat bed
        // has critical depth 0.74, so hb is 0.24. Where neither branch applied hb is -h, and as a
        // lower limit it stops a neighbour from asking for more than the whole depth to be
        // removed.
        hb -= h;

        for (int k = 0; k < 4; ++k) {
            const int n = nb[k];
            if (!n) continue;
            const double d = planDistance(n, g);
            double L = levelFlux(n, g, d);
            const double a = (Cxvel[g] * (Cxcenter[n] - Cxcenter[g]) + Cyvel[g] * (Cycenter[n] - Cycenter[g])) /
                             (speed * d + 1e-20);
            if (f246a == 2 || (f246a == 1 && a < 0)) L = std::max(L, hb);
            const double w = froudeWeight(a, Fr, L);
            *coef[k] += w / d;
            Csource[c0] += w / d * L;
        }
        // With the diagonal equal to the sum of the coefficients, the solution is the weighted
        // mean of each neighbour's change plus its flux.
        Cap[c0] = Caw[c0] + Cae[c0] + Cas[c0] + Can[c0] + 1e-20;
        if (f246b == 2) {
            Cap[c0] = std::max(Cap[c0], 1.0);
        } else if ((f246b == 4 || f246b == 5) && Cap[c0] < 0.01) {
            // Almost no neighbour carries weight here, so the mean is poorly defined. The source
            // then asks directly for the step to critical depth, or for no change: B = 2 and Fr =
            // 0.5 give 1.26 - 2 = -0.74.
            const double B = Bdepth[bedOf(c0)];
            Cap[c0] = 1;
            Csource[c0] = f246b == 4 ? std::pow(Fr * Fr, 0.3333333) * B - B : 0.0;
        } else if (f246b == 7) {
            Csource[c0] += 0.05;
        }
        // Enlarges only the diagonal, so the level change gets smaller as the flow gets faster.
        if (f322 > 0) Cap[c0] += f322 * Fr;
    });
    fixReferenceLevels();
}

// The reference levels are fixed only after the columns are assembled, since the assembly begins
// by clearing all coefficients.
void assembleLevelEquation8() {
    assembleLevelEquation8Columns();
    fixReferenceLevels();
}

void assembleLevelEquation8Columns() {
    startCorrectionEquation(true);
    const double slopeLimit = Freal(246, 4);

    forWetLevelColumns([&](int, int, int c0) {
        const int t0 = topOf(c0);
        const double Fr = froudeOf(c0);
        int nb[Slots];
        ninePointNeighbours(c0, nb);
        const double H = columnHalfHeights(c0);
        const double u = Cxvel[t0], v = Cyvel[t0];
        const double speed = std::sqrt(u * u + v * v + 1e-20);
        double w[Slots] = {};
        // Keeps the diagonal above 0 for a column without neighbours; its source is 0, so its
        // level stays.
        Cap[c0] = 1e-20;
        Csource[c0] = 0;
        for (int k = 0; k < Slots; ++k) {
            const int tk = topOf(nb[k]);
            if (!tk) continue;
            const double dx = Cxcenter[tk] - Cxcenter[t0], dy = Cycenter[tk] - Cycenter[t0];
            const double delta = std::sqrt(dx * dx + dy * dy + 1e-20);
            const double a = (dx * u + dy * v) / (delta * speed);
            const double deltaW = 1 / (1 / delta + 1e-20);
            double L = clampAbs((Cpres[t0] - Cpres[tk]) / (RhoG * delta), slopeLimit) * deltaW -
                       (topLevel(t0) - topLevel(tk));
            // H is half the depth, so an upstream neighbour cannot ask for a fall of more than the
            // whole depth.
            if (a < 0) L = std::max(L, -2 * H);
            // deltaW is practically the distance, so farther neighbours weigh more here, while
            // assembleLevelEquation4 divides by the distance.
            w[k] = froudeWeight(a, Fr, -slopeLimit) * deltaW;
            Csource[c0] += L * w[k];
            Cap[c0] += w[k];
        }
        storeNinePointWeights(c0, w);
    });
}

namespace {

// Highest and lowest of the four top corner heights of cell c.
void topCornerRange(int c, double& lo, double& hi) {
    const int p[4] = {Cpoint5[c], Cpoint6[c], Cpoint7[c], Cpoint8[c]};
    lo = hi = Pz[p[0]];
    for (int k = 1; k < 4; ++k) {
        lo = std::min(lo, Pz[p[k]]);
        hi = std::max(hi, Pz[p[k]]);
    }
}

}  // namespace

// Depth that F 246 (3rd) asks for; assembleLevelEquation7 uses it minus B0 as the lowest permitted
// change. A result of 0 therefore allows a fall by the full depth, and 1.1 * B0 forces a rise of
// at least a tenth. Variants -3 and -5 share a formula, but for -5 the caller has already raised
// Fr0 to the largest among the neighbours.
double targetDepth(int variant, double B0, double Fr0) {
    switch (variant) {
    case -1: return Fr0 > 1 ? B0 : 0;
    case -2: return Fr0 > 1 ? 1.1 * B0 : 0;
    case -3:
    case -5: return Fr0 > 1 ? B0 * Fr0 : 0;
    case -4: return Fr0 > 0.9 ? B0 : 0;
    case -6: return Fr0 > 0.5 ? B0 : 0;
    case -7: return Fr0 > 1 ? std::pow(Fr0, 0.66666667) * B0 : 0;
    default: return 0;
    }
}

// Positive when column 0 should rise relative to column k. t0 and tk are the top cells, l0 and lk
// the lowest ones.
double pressureLevelDifference(int f233, int t0, int l0, int tk, int lk) {
    const double* P = Cpres;
    const double Zd = topLevel(t0) - topLevel(tk);
    auto columnP = [](int c) { return BcolumnPressure ? BcolumnPressure[bedOf(c)] : 0.0; };
    switch (f233) {
    case 6: return (columnP(l0) - columnP(lk)) * LevelPerPascal - Zd;
    case 7: {
        double x = (columnP(l0) - columnP(lk)) * LevelPerPascal;
        double lo0, hi0, lok, hik;
        topCornerRange(t0, lo0, hi0);
        topCornerRange(tk, lok, hik);
        // Only the part of the pressure difference that the tilted cell tops do not already cover
        // counts, and the sign never turns: x = 0.10 with hi0 0.06 above lok leaves 0.04, and with
        // 0.12 it leaves 0.
        if (x > 0) return std::max(0.0, x - (hi0 - lok));
        return std::min(0.0, x - (lo0 - hik));
    }
    case 5: return 0.5 * (P[t0] + P[l0] - P[tk] - P[lk]) * LevelPerPascal - Zd;
    default: {
        double J = (P[t0] - P[tk]) * LevelPerPascal;
        // Subtracting this leaves the difference of the bottom pressures; adding it extends the
        // bottom-to-top trend beyond the top cell.
        const double column = (P[t0] - P[l0] - P[tk] + P[lk]) * LevelPerPascal;
        if (f233 == 1) J -= column;
        else if (f233 == 2) J += column;
        else if ((f233 == 3 || f233 == 4) && columnCellCount(l0) > 1 && columnCellCount(lk) > 1) {
            // The cell below the top is taken as number t0 - 1, which relies on consecutive
            // numbering up a column. The cell counts above make sure that both columns have such a
            // cell.
            const double top = (P[t0] - P[t0 - 1] - P[tk] + P[tk - 1]) * LevelPerPascal;
            J += f233 == 3 ? -top : top;
        }
        return J - Zd;
    }
    }
}

// Goes over the neighbours twice: first for directions, distances and the largest Froude number,
// then for fluxes and weights, which need the final Fr0. Adjustments to the diagonal follow, and
// the weights are stored last.
void assembleLevelEquation7() {
    startCorrectionEquation(true);
    const int f246a = Fint(246, 1), f246b = Fint(246, 2), f246c = Fint(246, 3);
    const double slopeLimit = Freal(246, 4);
    const int f233 = Fint(233), f283 = Fint(283), f322 = Fint(322, 1);
    const int f352a = Fint(352, 1), f352b = Fint(352, 2);
    const double minDepth = Freal(94, 1);

    forWetLevelColumns([&](int i, int j, int c0) {
        const int t0 = topOf(c0);
        double Fr0 = froudeOf(c0);
        const double B0 = Bdepth[bedOf(c0)];
        int nb[Slots], lk[Slots], tk[Slots];
        ninePointNeighbours(c0, nb);
        double a[Slots] = {}, delta[Slots] = {}, sumA = 0;
        for (int k = 0; k < Slots; ++k) {
            lk[k] = lowestOf(nb[k]);
            tk[k] = topOf(nb[k]);
            if (!nb[k]) continue;
            const double dx = Cxcenter[lk[k]] - Cxcenter[c0], dy = Cycenter[lk[k]] - Cycenter[c0];
            delta[k] = std::sqrt(dx * dx + dy * dy);
            // A sum is enough, because the cosine below divides by its length and only the
            // direction matters.
            const double us = Cxvel[c0] + Cxvel[t0] + Cxvel[tk[k]] + Cxvel[lk[k]];
            const double vs = Cyvel[c0] + Cyvel[t0] + Cyvel[tk[k]] + Cyvel[lk[k]];
            a[k] = (us * dx + vs * dy) / (std::sqrt(us * us + vs * vs) * delta[k] + 1e-20);
            sumA += std::fabs(a[k]);
            if (f246c == -5) Fr0 = std::max(Fr0, froudeOf(lk[k]));
        }
        Cap[c0] = 1e-20;
        Csource[c0] = 0;
        const double e = targetDepth(f246c, B0, Fr0);
        double w[Slots] = {};
        for (int k = 0; k < Slots; ++k) {
            if (!nb[k]) continue;
            const double J = pressureLevelDifference(f233, t0, c0, tk[k], lk[k]);
            double Nk = clampAbs(J / (delta[k] + 1e-20), slopeLimit) * delta[k];
            // F 246 (1st) 1 applies the lower limit to upstream neighbours only, 2 to all of them.
            if (f246a == 2 || (f246a == 1 && a[k] < 0)) Nk = std::max(Nk, e - B0);
            const double Frk = froudeOf(lk[k]);
            w[k] = froudeWeight(a[k], f352a != 0 ? Frk : Fr0, -slopeLimit);
            // Cuts the link across a change of flow regime: here from a subcritical column to a
            // supercritical neighbour downstream, in the next line from a supercritical column to
            // a subcritical one upstream.
            if ((f352b == 1 || f352b == 3) && Fr0 < 1 && a[k] > 0 && Frk > 1) w[k] = 0;
            if ((f352b == 2 || f352b == 3) && Fr0 > 1 && a[k] < 0 && Frk < 1) w[k] = 0;
            Csource[c0] += Nk * w[k];
            Cap[c0] += w[k];
            // Extra damping for a supercritical column that stands higher than its downstream
            // neighbour.
            if (f283 == 1 && Fr0 > 1 && a[k] > 0 && topLevel(t0) > topLevel(tk[k])) Cap[c0] += Fr0;
        }
        const double s = 0.5 * sumA, f = 10 * Fr0;
        switch (f246b) {
        // A peak around critical flow: the factor is 1 at Fr0 = 1 and 0 at 0.9 and 1.1. Case 3 has
        // the same shape between 0.5 and 1.5.
        case 1: Cap[c0] += (Fr0 <= 1 ? std::max(0.0, f - 9) : std::max(0.0, 11 - f)) * s; break;
        case 2: Cap[c0] = std::max(Cap[c0], 1.0); break;
        case 3: Cap[c0] += (Fr0 <= 1 ? std::max(0.0, 0.2 * (f - 5)) : std::max(0.0, 0.2 * (15 - f))) * s; break;
        case 4:
        case 5:
            if (Cap[c0] < 0.01) {
                Cap[c0] = 1;
                Csource[c0] = f246b == 4 ? std::pow(Fr0 * Fr0, 0.3333333) * B0 - B0 : 0.0;
            }
            break;
        default: break;
        }
        if (f283 == 2) {
            const double dmin = std::min(std::min(depthAt(i - 1, j - 1), depthAt(i - 1, j)),
                                         std::min(depthAt(i, j - 1), depthAt(i, j)));
            // One shallow corner is enough to replace the whole equation: equal weights and no
            // source make the column's change the plain mean of its neighbours' changes. This has
            // to come before the weights are stored.
            if (dmin < minDepth) {
                Cap[c0] = 0;
                for (int k = 0; k < Slots; ++k)
                    if (nb[k]) {
                        w[k] = 1;
                        Cap[c0] += 1;
                    }
                Csource[c0] = 0;
            }
        }
        storeNinePointWeights(c0, w);
        if (f322 > 0) Cap[c0] += f322 * Fr0;
    });

    const int f405 = Fint(405);
    if (f405 >= 1) {
        // Added to the diagonal alone, so a shorter time step gives smaller level changes.
        const double extra = f405 / Freal(17);
        forWetLevelColumns([&](int, int, int c0) { Cap[c0] += extra; });
    }
}
