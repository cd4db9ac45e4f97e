// The level equations of the surface update (F 36 4, 7/9, 8, 21). Each column
// balances level fluxes to its neighbours, weighted by the flow direction and
// the Froude number (froudeWeight), so that information travels downstream in
// subcritical and upstream in supercritical flow; the reference columns and
// groups are pinned to the reference level.
// Mends: a dry section of block 1 is skipped by the F 343 4 section levels and
// never written through cell 0; every acos argument is clamped to [-1, 1];
// an undefined F 438 is taken as 0 with one warning; the F 36 4 weight falls
// back on the side's level flux; F 36 21 solves for the correction against
// the mean corner level, as the level update expects; F 36 8 pins the
// reference column against the top of the column, not of its lowest cell.
#include "core/surface/surface_level_equations.h"

#include <algorithm>
#include <cmath>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_f1.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/column_hydraulics.h"
#include "core/surface/column_level_equations.h"
#include "core/surface/level_blocks.h"
#include "core/surface/reference_level.h"
#include "core/surface/surface_update.h"
#include "core/surface/weir_factors.h"

namespace {

// Diagonal value that swamps a row: the neighbour terms and other additions to Cap vanish beside
// 1e20, so the solve returns Csource / Cap, which is the pinned value itself.
constexpr double Pin = 1e20;
constexpr double Gravity = 9.81;
constexpr double RhoG = 9810;
constexpr double SqrtGravity = 3.132091952673165;

bool f438Warned = false;

enum Side { West = 0, South, East, North, Sides };

// Yields 0 both for a cell that is not valid and for a missing neighbour, so callers test one
// value for "nothing there".
int at(const int* a, int c) { return isCell(c) && isCell(a[c]) ? a[c] : 0; }
int bedOf(int c) { return isCell(c) && Cbedcell ? Cbedcell[c] : 0; }
double topLevel(int c) { return Czcenter[c] + Ckdist[c]; }
double clampAbs(double x, double limit) { return std::max(-limit, std::min(limit, x)); }
double safeAcos(double x) { return std::acos(std::max(-1.0, std::min(1.0, x))); }
double depthAt(int i, int j) { return inPlan(i, j) ? zval[i][j][nk] - zval[i][j][1] : 0.0; }

void pin(int c, double v) {
    Cap[c] = Pin;
    Csource[c] = Pin * v;
}

// Pins column c to the correction that brings its top to the level.
void pinCorrection(int c, double level) {
    // The equation sits at the column's lowest cell, but the level it has to meet is that of the
    // top cell. With a level of 10.00 and a top at 9.80 the column is pinned to a correction of
    // 0.20.
    if (isCell(c)) pin(c, level - topLevel(topOf(c)));
}

// The neighbour cells of c on the four sides, in the order w, s, e, n.
void sideNeighbours(int c, int nb[Sides]) {
    nb[West] = at(Ccellw, c);
    nb[South] = at(Ccells, c);
    nb[East] = at(Ccelle, c);
    nb[North] = at(Ccelln, c);
}

int sideFace(int c, int side) {
    switch (side) {
    case West: return Csurfw[c];
    case South: return Csurfs[c];
    case East: return Csurfe[c];
    default: return Csurfn[c];
    }
}

// Depth-mean quantities of the column from c0 upwards: half-height sum T and
// the root-mean-square horizontal speed U.
struct ColumnFlow {
    double T, U;
    int cells;
};
// Squared speeds are weighted by half-height: two cells of half-height 0.5 with speeds 1 and 2
// give T = 1, a depth 2T of 2, and U = sqrt(2.5) = 1.58. The cell counter ends the walk even if
// the upward links should form a loop, and the 1e-20 keeps an empty column at U = 0.
ColumnFlow columnFlow(int c0) {
    ColumnFlow f{0, 0, 0};
    double su = 0;
    for (int c = c0; isCell(c) && f.cells < NoCells; c = Ccellt[c], ++f.cells) {
        f.T += Ckdist[c];
        su += Ckdist[c] * (Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
    }
    f.U = std::sqrt(su / (f.T + 1e-20));
    return f;
}

// Normal depth of a sloping bed: speed U, roughness factor s x ks with the
// Strickler exponent e, bed normal z component phi.
double normalDepth(double U, double s, double ks, double e, double phi) {
    // Strickler's formula solved for the depth, with the bed's angle in radians as the slope. On a
    // flat bed the angle is 0 and the 1e-20 leaves an enormous depth, so a caller must either test
    // phi first or cap the result.
    return std::pow(U / (26 / std::pow(s * ks, e) * std::sqrt(safeAcos(phi)) + 1e-20), 1.5);
}

// F 438 as used: an undefined value is taken as 0.
int speedVariant() {
    const int f438 = Fint(438);
    if (f438 >= 0 && f438 <= 2) return f438;
    if (!f438Warned) {
        f438Warned = true;
        logPrintf("Warning: F 438 %d is not defined, 0 is used\n", f438);
    }
    return 0;
}

// Pins the reference column and the reference group(s) of the correction
// equations. westClear: F 474 1 clears the source of each group cell's west
// neighbour after pinning.
void pinReferences(bool secondGroup, bool westClear) {
    // Pins overwrite Cap and Csource, so this has to run after the columns are assembled. A column
    // named more than once keeps the last level written: the second group wins over the first, and
    // the first over the reference column.
    pinCorrection(referenceColumnBottom(), GlobZRef);
    forGroupBottomFaces(Gint(6, 3), [westClear](int, int c) {
        pinCorrection(c, GlobZRef);
        if (westClear) Csource[at(Ccellw, c)] = 0;
    });
    if (secondGroup) forGroupBottomFaces(Fint(250), [](int, int c) { pinCorrection(c, ZRef2); });
}

void clearSolved() {
    for (int c = std::max(CellFirst, 0); c <= CellLast; ++c) Cf[c] = 0;
}

// Mean of the four corner levels of the column of cell c (its bed cell's
// indexes); 0 when the column is not known.
double startLevel(int c) {
    // Corner levels are stored per grid point, so the cell is first traced to its bed cell for the
    // indexes. Both diagonal corners are tested because the mean reads points at i-1 and j-1 as
    // well.
    const int b = bedOf(c);
    if (b < 1 || b > NoBedCells) return 0.0;
    const int i = Bkooi[b], j = Bkooj[b];
    if (!inPlan(i, j) || !inPlan(i - 1, j - 1)) return 0.0;
    return 0.25 * (zval[i][j][nk] + zval[i - 1][j][nk] + zval[i - 1][j - 1][nk] + zval[i][j - 1][nk]);
}

}  // namespace

void resetLevelEquationNotes() { f438Warned = false; }

double outflowLevel(int c0, double Fr, double U) {
    // Discharge per unit width recovered from speed and Froude number: Fr * Fr = U * U / (g h), so
    // U cubed over Fr * Fr * g equals U h. The critical depth below is then (q / sqrt(g)) to the
    // power 2/3.
    const double q = U * U * U / (Fr * Fr * Gravity + 1e-30);
    const double phi = Fvecz[Csurfb[c0]];
    const double ks = Croughness[c0];
    const double critical = std::pow(q / SqrtGravity, 0.666666666667);
    switch (Fint(246, 3)) {
    case 0:
        if (Fr < 1) return 0;
        return phi >= 0.9 ? critical : normalDepth(U, 0.3333, ks, 1.0 / 6, phi);
    case 2: {
        if (Fr < 1) return 0;
        const double b2 = 0.25 * Gravity * U * U;
        return Fr < 2 ? b2 * (Fr - 1) : b2;
    }
    case 5: return Fr < 1 ? 0 : 0.5 * U * U / Gravity;
    case 9:
        if (Fr < 1) return 0;
        return phi < 0.9 ? normalDepth(U, 1.0, ks, 0.1666666667, phi) : critical;
    // The offset fades in from 0 at Fr 0.9 to its full size at Fr 1.1; at Fr 1.0 half of it
    // counts. The cap U * U / 39.24, half the velocity head, also catches the enormous normal
    // depth that a flat bed gives.
    case 10: {
        if (Fr < 0.9) return 0;
        const double nd = std::max(normalDepth(U, 0.3333, ks, 0.166666666667, phi), 0.0);
        return std::min(nd, U * U / 39.24) * std::min(1.0, 5 * (Fr - 0.9));
    }
    case 11:
        if (Fr < 1) return 0;
        if (phi < 0.9) return normalDepth(U, 0.333333, ks, 0.1666666667, phi);
        // The divisor is twice sqrt(g), so this is about 0.63 of the critical depth, reached at Fr
        // 1.1 after a linear rise from 0 at Fr 1.
        return std::pow(q / 6.26418390534633, 0.666666666667) * std::min(10 * (Fr - 1), 1.0);
    default: return 0;
    }
}

double frictionLevelFlux(int n, int c, int face, int sign, double L, double M) {
    const double area = 0.5 * (Fareas[Csurft[n]] + Fareas[Csurft[c]]);
    const double v = 0.001 * Fflux[face] / (area + 1e-30);
    // Friction slope v |v| / (M * M * R^(4/3)), where the two half-heights added together give the
    // mean full height of both cells as R. Using |v| v instead of v squared keeps the direction of
    // the flux in the sign.
    const double r = sign * std::fabs(v) * v / (M * M * std::pow(Ckdist[n] + Ckdist[c], 1.33333));
    // The limit applies to the friction slope alone; the level difference is subtracted unlimited.
    return clampAbs(r, Freal(246, 4)) * L - (topLevel(n) - topLevel(c));
}

double levelFluxPlain(int n, int c, double L) {
    // The head difference is limited as a slope and then turned back into metres. A pressure
    // excess of 981 over L = 2 is 0.1 m, a slope of 0.05; with a limit of 0.02 the result is 0.04
    // m.
    return clampAbs((Cpres[c] - Cpres[n]) / (RhoG * L + 1e-20), Freal(246, 4)) * L;
}

void surfaceEquation4() {
    // Each wet column gets one row at its lowest cell c0: weights k towards the neighbours, and a
    // source that sums k times the level flux q. The modifications of q, k, Cap and Csource follow
    // in a fixed order, and the pins come last so that none of them can disturb a pinned row.
    startCorrectionEquation(false);
    const int f438 = speedVariant();
    const int f246a = Fint(246, 1), f246b = Fint(246, 2);
    const int f422 = Fint(422), f427 = Fint(427), f431 = Fint(431, 1), f322 = Fint(322, 1);
    const double g431 = Freal(431, 2);
    const double d0 = Freal(94, 1), dmin = Freal(94, 2);
    const double dt = Freal(17);
    const double residualLimit = f427 == 4 ? 0.005 : PressureCorrectionThreshold;
    auto residual = [](int c) { return Cpres_res ? std::fabs(Cpres_res[c]) : 0.0; };

    forWetLevelColumns([&](int i, int j, int c0) {
        Csource[c0] = 0;
        const int c = topOf(c0);
        int nb[Sides];
        // F 64 decides whether neighbours are looked up from the top or the lowest cell. Either
        // way the next line moves them to the top of their columns, because level fluxes compare
        // top cells.
        sideNeighbours(F64Flag == 1 ? c : c0, nb);
        for (int& n : nb) n = topOf(n);

        const ColumnFlow flow = columnFlow(c0);
        const double U = flow.U, h = 2 * flow.T;
        const double Fr = U / std::sqrt(Gravity * h);

        // Speed factor and the velocity the flow direction is taken from.
        double u = Cxvel[c], v = Cyvel[c], b;
        if (f438 == 1) {
            u = 0.5 * (Cxvel[c] + Cxvel[c0]);
            v = 0.5 * (Cyvel[c] + Cyvel[c0]);
        }
        int face[Sides];
        // The top cell's face is preferred; the lowest cell's face stands in where the top cell
        // has none on that side.
        for (int m = 0; m < Sides; ++m) face[m] = sideFace(c, m) ? sideFace(c, m) : sideFace(c0, m);
        // Two ways to scale the direction factor a. With fluxes, b is 2 over the sum of their
        // sizes: for a balanced column with 6 on one side against 4 and 2, b = 2/12 and the
        // selected sides add up to 1. Otherwise b is 1 / speed, which turns a into a cosine.
        if (f438 == 2)
            b = 2 / (std::fabs(Fflux[face[East]]) + std::fabs(Fflux[face[South]]) + std::fabs(Fflux[face[North]]) +
                     std::fabs(Fflux[face[West]]) + 1e-20);
        else
            b = 1 / std::sqrt(u * u + v * v + 1e-20);

        const double ho = outflowLevel(c0, Fr, U);
        double dist[Sides] = {};
        double Q = 0;
        int count = 0;
        for (int m = 0; m < Sides; ++m)
            if (nb[m]) {
                dist[m] = horizontalDistance(c, nb[m]);
                Q += dist[m];
                ++count;
            }
        // Mean distance to the existing neighbours. F 422 1 scales each weight by it, so distances
        // 1 and 3 (mean 2) give factors 2 and 0.67 and the nearer neighbour counts more. Without
        // neighbours it stays 0.
        Q /= count + 1e-20;

        const bool edgeCell = !at(Ccellw, c) || !at(Ccells, c) || !at(Ccelle, c) || !at(Ccelln, c);
        const bool friction = f246a == 3 && (flow.cells == 1 || Fr > 1);
        // Grid points of each side and the neighbouring column.
        const int pi[Sides][2] = {{i - 1, i - 1}, {i - 1, i}, {i, i}, {i - 1, i}};
        const int pj[Sides][2] = {{j - 1, j}, {j - 1, j - 1}, {j - 1, j}, {j, j}};
        const int ni4[Sides] = {i - 1, i, i + 1, i}, nj4[Sides] = {j, j - 1, j, j + 1};
        double* coef[Sides] = {&Caw[c0], &Cas[c0], &Cae[c0], &Can[c0]};

        for (int m = 0; m < Sides; ++m) {
            const int n = nb[m];
            if (!n) continue;
            const double L = dist[m];
            double a;
            if (f438 == 2) {
                const double F = Fflux[face[m]];
                if (m == West || m == South) a = F > 0 ? b * F : 0;
                else a = F < 0 ? -b * F : 0;
            } else {
                // Cosine of the angle between the flow and the line to the neighbour: +1 straight
                // downstream, -1 straight upstream, 0 across the flow.
                a = b * ((Cxcenter[n] - Cxcenter[c]) * u + (Cycenter[n] - Cycenter[c]) * v) / (L + 1e-20);
            }

            double k = froudeWeight(a, Fr, levelFlux(n, c, L));
            if (f431 == 1) {
                // Shallow columns are tied more strongly to their neighbours. With F 431's real
                // value at 10, a depth equal to dmin adds 5 to the weight, half of dmin adds the
                // full 10, and from 1.5 dmin upwards nothing is added.
                const double g = 15 - h / dmin * g431;
                if (g > 0) k += std::min(g, 10.0);
            }
            if (f422 == 1) k *= Q / (L + 1e-20);

            double q;
            if (friction) {
                const int sign = (m == East || m == North) ? 1 : -1;
                const double M = 26 / std::pow(0.33333 * Croughness[c0], 1.0 / 6);
                q = frictionLevelFlux(n, c, face[m], sign, L, M);
            } else {
                q = levelFlux(n, c, L) * WeirFactor;
                // Dropping q keeps the weight k, so the column still follows the neighbour's
                // correction but gets no drive of its own from a side where the pressure residuals
                // are large.
                if ((f427 == 4 || f427 == 5) && residual(c) + residual(n) > residualLimit) q = 0;
                if (f427 == 6 && edgeCell) q = 0;
            }

            // The bound ho - h stops a side from asking for a depth below the outflow offset ho;
            // with ho = 0 it still limits the fall to the present depth. Variant 1 applies it on
            // upstream sides, variant 2 on every side with a neighbour.
            if (f246a == 1 && a < 0) q = std::max(q, ho - h);
            else if (f246a == 2) q = std::max(q, ho - h);
            else if (f246a == 5) {
                const double qm = std::max(q, ho - h);
                if (a < -0.4) q = qm;
                else if (a < 0) q += 2.5 * a * (q - qm);
            }

            if (f427 == 1 || f427 == 3) {
                const double dmin2 = std::min(depthAt(pi[m][0], pj[m][0]), depthAt(pi[m][1], pj[m][1]));
                const double r = dmin2 / d0 - d0;
                // The NaN test is needed because std::min(1.0, r) returns 1 for a NaN, which would
                // let the full flux through where depth and limit are both zero.
                q *= std::isnan(r) ? 0.0 : std::max(0.0, std::min(1.0, r));
            }
            if ((f427 == 2 || f427 == 3) && markij && inPlan(ni4[m], nj4[m]) && markij[ni4[m]][nj4[m]] == 0) q = 0;

            Csource[c0] += q * k;
            *coef[m] = k;
        }

        // The diagonal equals the sum of the neighbour weights, so shifting all corrections by the
        // same amount would still satisfy the rows. It takes the pins or the extra diagonal terms
        // below to fix the height of the solution. The 1e-20 prevents a division by zero.
        Cap[c0] = Caw[c0] + Cae[c0] + Cas[c0] + Can[c0] + 1e-20;

        const double sv = 0.5 * U * U / Gravity - h;
        if (f246a == 6 || f246a == 7 || f246a == 8) {
            // Multiplying by Cap turns the bound into one on the correction Csource / Cap, before
            // neighbour corrections count. With U = 2 and h = 0.1 the velocity head is 0.204, so
            // the correction is at least 0.104. Variant 8 enlarges Cap afterwards, which weakens
            // that bound.
            Csource[c0] = std::max(Csource[c0], Cap[c0] * sv);
            if (f246a == 6) Csource[c0] = std::min(Csource[c0], 3 * Cap[c0] * dmin);
            if (f246a == 8) Cap[c0] += 0.1;
        }

        switch (f246b) {
        case 2: Cap[c0] = std::max(Cap[c0], 1.0); break;
        case 4:
        case 5:
            if (Cap[c0] < 0.01) {
                Cap[c0] = 1;
                const double D = Bdepth[pointbed ? pointbed[i][j] : 0];
                // A column with almost no coupling is steered to its critical depth, D * Fr^(2/3).
                // For D = 0.5 and Fr = 2 that is 0.794, a correction of +0.294.
                Csource[c0] = f246b == 4 ? D * std::pow(Fr * Fr, 0.3333333) - D : 0.0;
            }
            break;
        case 7: Csource[c0] += 0.05; break;
        default: break;
        }

        // These terms enlarge the diagonal without a matching source, so they damp the correction
        // towards zero. With Cap 2 and Fr 1, variant 4 makes Cap 6 and cuts the correction to a
        // third for the same source and neighbours. Variants 6 and 7 damp more as the time step
        // shrinks.
        switch (f322) {
        case 1: Cap[c0] += Fr; break;
        case 4: Cap[c0] += 4 * Fr; break;
        case 5: Cap[c0] += 1; break;
        case 6: Cap[c0] += std::sqrt(Barea[bedOf(c0)]) / dt; break;
        case 7: Cap[c0] += 1 / dt; break;
        default: break;
        }
    });

    pinReferences(true, Fint(474) == 1);
    for (int c = 0; c <= NoCells; ++c) Cf[c] = 0;
}

void surfaceEquation7() {
    startCorrectionEquation(true);
    const bool storeWeights = Fint(36) == 7;
    const int f246a = Fint(246, 1), f246b = Fint(246, 2), f246c = Fint(246, 3);
    const double slopeLimit = Freal(246, 4);
    const int f233 = Fint(233), f283 = Fint(283), f422 = Fint(422), f322 = Fint(322, 1);
    const double f428 = Freal(428);

    forWetLevelColumns([&](int, int, int c0) {
        const int ct = topOf(c0);
        int nb[NinePointSlots], lk[NinePointSlots], tk[NinePointSlots];
        ninePointNeighbours(c0, nb);
        const double D0 = Bdepth[bedOf(c0)];
        double Fr0 = Bfroude[bedOf(c0)];

        double L[NinePointSlots] = {}, cosk[NinePointSlots] = {};
        double S = 0, T = 0;
        int m = 0;
        // This first pass collects distances, cosines and the largest Froude number (F 246 third
        // value -5). It has to finish before the weights are formed, since the target depth and
        // the mean distance depend on all neighbours.
        for (int k = 0; k < NinePointSlots; ++k) {
            lk[k] = lowestOf(nb[k]);
            tk[k] = topOf(nb[k]);
            if (!lk[k]) continue;
            const double dx = Cxcenter[lk[k]] - Cxcenter[c0], dy = Cycenter[lk[k]] - Cycenter[c0];
            L[k] = std::sqrt(dx * dx + dy * dy);
            // The sum of the two velocities is enough here, because the cosine depends on the
            // direction and not on the length.
            const double Vx = Cxvel[c0] + Cxvel[tk[k]], Vy = Cyvel[c0] + Cyvel[tk[k]];
            cosk[k] = (dx * Vx + dy * Vy) / (L[k] * std::sqrt(Vx * Vx + Vy * Vy) + 1e-20);
            S += std::fabs(cosk[k]);
            T += L[k];
            ++m;
            if (f246c == -5) Fr0 = std::max(Fr0, Bfroude[bedOf(lk[k])]);
        }

        Cap[c0] = 1e-20;
        Csource[c0] = 0;

        double g = targetDepth(f246c, D0, Fr0);
        if (f246c == -8 && Fr0 >= 1) {
            const double phi = Fvecz[Csurfb[c0]];
            // The speed is recovered from the Froude number in use and the depth, so it stays
            // consistent with Fr0.
            const double U = Fr0 * std::sqrt(Gravity * D0);
            g = phi < 0.9 ? normalDepth(U, 0.3333, Croughness[c0], 1.0 / 6, phi) : U * U / Gravity;
        }

        double w[NinePointSlots] = {};
        for (int k = 0; k < NinePointSlots; ++k) {
            if (!lk[k]) continue;
            const double q = pressureLevelDifference(f233, ct, c0, tk[k], lk[k]);
            double p = clampAbs(q / (L[k] + 1e-20), slopeLimit) * L[k];
            if ((f246a == 1 && cosk[k] < 0) || f246a == 2) p = std::max(p, g - D0);

            // The neighbour's Froude number sets the weight here, whereas surfaceEquation4 uses
            // the column's own.
            w[k] = froudeWeight(cosk[k], Bfroude[bedOf(lk[k])], -slopeLimit);
            if (f422 == 1) w[k] *= (T / (m + 1e-20)) / (L[k] + 1e-20);
            const bool diagonal = k == SlotNW || k == SlotSW || k == SlotSE || k == SlotNE;
            // Values of F 428 at or below -0.1 leave the diagonals untouched; 0 removes them and
            // reduces the stencil to five points.
            if (f428 > -0.1 && diagonal) w[k] *= f428;

            Csource[c0] += w[k] * p;
            Cap[c0] += w[k];
            // A supercritical column above a lower downstream neighbour gets extra diagonal weight
            // without a source, which damps its correction.
            if (f283 == 1 && Fr0 > 1 && cosk[k] > 0 && topLevel(tk[k]) < topLevel(ct)) Cap[c0] += Fr0;
        }

        const double B = 0.5 * S;
        switch (f246b) {
        // Damping centred on critical flow: the factor is 1 at Fr0 = 1 and falls linearly to 0 at
        // 0.9 and 1.1. Case 3 has the same peak but reaches 0 at 0.5 and 1.5.
        case 1: Cap[c0] += B * (Fr0 > 1 ? std::max(0.0, 11 - 10 * Fr0) : std::max(0.0, 10 * Fr0 - 9)); break;
        case 2: Cap[c0] = std::max(Cap[c0], 1.0); break;
        case 3:
            Cap[c0] += B * (Fr0 > 1 ? std::max(0.0, 0.2 * (15 - 10 * Fr0)) : std::max(0.0, 0.2 * (10 * Fr0 - 5)));
            break;
        case 4:
            if (Cap[c0] < 0.01) {
                Cap[c0] = 1;
                Csource[c0] = D0 * std::pow(Fr0 * Fr0, 0.3333333) - D0;
            }
            break;
        case 5:
            // Cap and Csource already hold the unscaled weights; just the stored coupling shrinks.
            // From Fr0 = 1 upwards it is zero and the column's correction becomes Csource / Cap.
            // This must precede storeNinePointWeights.
            for (double& wk : w) wk *= std::max(1 - Fr0, 0.0);
            break;
        case 6: Csource[c0] *= 0.3; break;
        default: break;
        }

        if (storeWeights) storeNinePointWeights(c0, w);
        if (f322 >= 1) Cap[c0] += f322 * Fr0;
    });

    const int f405 = Fint(405);
    if (f405 >= 1) {
        const double extra = f405 / Freal(17);
        forWetLevelColumns([extra](int, int, int c0) { Cap[c0] += extra; });
    }

    pinReferences(true, false);
    if (Fint(261, 1) == 4 && NoInterfaceFaces >= 2 && Cfix) {
        for (int c = 1; c <= NoCells; ++c) {
            const int f = Cfix[c];
            // Takes its value from Cf, so it has to run before clearSolved wipes that array.
            if (f >= 1 && isCell(f)) pin(c, Cf[f]);
        }
    }
    clearSolved();
}

void surfaceEquation8() {
    // Same closing order as the other corrections: assemble, pin, clear. The second reference
    // group is not pinned here.
    assembleLevelEquation8Columns();
    pinReferences(false, false);
    clearSolved();
}

void surfaceEquation21() {
    startCorrectionEquation(false);
    forWetLevelColumns([](int, int, int t) {
        Csource[t] = 0;
        int M = F64Flag == 1 ? topOf(t) : t;
        int nb[Sides];
        sideNeighbours(M, nb);
        for (int& n : nb) n = topOf(n);
        M = topOf(M);

        const ColumnFlow flow = columnFlow(t);
        const double Fr = flow.U / std::sqrt(2 * flow.T * Gravity);
        const double ub = 0.5 * (Cxvel[M] + Cxvel[t]), vb = 0.5 * (Cyvel[M] + Cyvel[t]);
        const double b = 1 / std::sqrt(ub * ub + vb * vb + 1e-20);

        double* coef[Sides] = {&Caw[t], &Cas[t], &Cae[t], &Can[t]};
        double neighbourStart = 0;
        for (int m = 0; m < Sides; ++m) {
            const int n = nb[m];
            if (!n) continue;
            const double L = horizontalDistance(M, n);
            const double a =
                b * ((Cxcenter[n] - Cxcenter[M]) * Cxvel[M] + (Cycenter[n] - Cycenter[M]) * Cyvel[M]) / (L + 1e-20);
            const double k = froudeWeight(a, Fr, L);
            Csource[t] += k * levelFluxPlain(n, M, L) * WeirFactor;
            *coef[m] = k;
            // Summed to rewrite a balance of full levels for level changes: the source gains the
            // weighted neighbour start levels and loses the column's own. With one neighbour of
            // weight 1 starting at 10.2, an own start of 10.0 and a flux of -0.1, the source is
            // 0.1, so the column moves to 10.1, which is 0.1 below the neighbour.
            neighbourStart += k * startLevel(n);
        }
        const double sum = Caw[t] + Cas[t] + Cae[t] + Can[t];
        Cap[t] = 1e-20 + sum;
        // The unknown is the change from the starting level of each column;
        // the 1e-20 guard couples nothing, so a column without neighbours
        // keeps its level.
        Csource[t] -= sum * startLevel(t) - neighbourStart;
    });
    // The unknown is measured from the mean corner level, so the pin uses startLevel and not the
    // cell top that pinCorrection takes.
    forGroupBottomFaces(Gint(6, 3), [](int, int c) { pin(c, GlobZRef - startLevel(c)); });
}

void sectionPressureLevels() {
    if (NoBlocks < 1 || checkBlockBounds(BlockTable[1]) != 0) return;
    const BlockRecord& r = BlockTable[1];
    // A GlobZRef below -1000 counts as not set, and the level from the W record is used in its
    // place.
    const double z0 = GlobZRef < -1000 ? Wreal(1, 3) : GlobZRef;
    const double factor = Fint(477) > 0 ? WeirSlopeFactor : 1.0;
    double P = 0;
    bool started = false;
    // From the downstream end upwards; a section without a wet column is
    // skipped and the first wet one is the start.
    for (int i = r.iend; i >= r.istart; --i) {
        double Pi = 0, Zi = 0;
        int wet = 0;
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int t = topOf(columnBottom(i, j));
            if (!t) continue;
            Pi += Cpres[t];
            Zi += topLevel(t);
            ++wet;
        }
        if (!wet) continue;
        Pi /= wet;
        Zi /= wet;
        // The pressure rise from the nearest wet section downstream, as a head, less the height of
        // this section's mean top above z0. A rise of 981 with factor 1 is 0.1 m; with the top
        // 0.08 above z0 the starting value is 0.02. The first wet section has nothing to compare
        // with and gets 0.
        const double value = started ? (Pi - P) / RhoG * factor - (Zi - z0) : 0.0;
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int c = columnBottom(i, j);
            if (c) Cf[c] = value;
        }
        // Updated for wet sections alone, so a dry gap is bridged by comparing the wet sections on
        // both sides of it.
        P = Pi;
        started = true;
    }
}
