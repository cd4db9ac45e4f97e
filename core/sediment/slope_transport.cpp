// Bed-slope transport between bottom cells. The variant's Shields-number form
// (theta, 0.4 theta + 0.06 or theta raised to 0.02) and its limit are chosen
// once per call; the loops then run one body.
#include "core/sediment/slope_transport.h"

#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_snmiq.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/grid/bed_blocks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double WaterDensity = 1000.0;
constexpr double RhoG = 9810.0;
constexpr double SlopeThreshold = 0.01;      // faces flatter than this carry no slope term
constexpr double ColumnSlopeThreshold = 0.02;
constexpr double SteepThreshold = 0.1;       // tan of the bed inclination
// A bottom cell whose best drop is no larger than this sends nothing, which also keeps the divisor
// d.q + d.o above zero.
constexpr double MinDrop = 1e-6;

// The sign test comes first because cell numbers of 0 or less stand for a missing cell and must
// not index Ccellb.
bool isBottom(int c) { return c > 0 && Ccellb[c] == 0; }
double bedLevel(int c) { return Czcenter[c] - Ckdist[c]; }
double topLevel(int c) { return Czcenter[c] + Ckdist[c]; }
bool severalFractionEquations() { return nfractions > 1 || Fint(37) == 3; }

// The Shields-number form of a variant: max(a theta + b, floor).
struct ShieldsForm {
    // For theta 0.01 the plain form gives 0.01, the raised one 0.02 and the shifted one 0.064.
    // Only the plain form can return 0, so only it needs the callers' branches for a missing
    // shear.
    double a = 1.0, b = 0.0, floor = 0.0;
    double operator()(double theta) const { return std::max(a * theta + b, floor); }
};
constexpr ShieldsForm PlainTheta{1.0, 0.0, 0.0};
constexpr ShieldsForm RaisedTheta{1.0, 0.0, 0.02};
constexpr ShieldsForm ShiftedTheta{0.4, 0.06, 0.0};

template <bool Limited>
inline double share(double coefficient, double form, double s) {
    // This test must precede the one on form: with no coefficient or no slope the share is 0 even
    // where form is 0, instead of jumping to the limit.
    if (coefficient == 0.0 || s == 0.0) return 0.0;
    if (!(form > 0.0)) {
        if (!Limited) return 0.0;
        return coefficient * s > 0.0 ? 1.0 : -1.0;
    }
    // Coefficient 1.5, form 0.09 and slope 0.1 give 1.5 / 0.3 x 0.1 = 0.5; slope 0.3 gives 1.5,
    // which the limited share cuts to 1.
    const double l = coefficient / std::sqrt(form) * s;
    if (Limited) return std::min(1.0, std::max(-1.0, l));
    return l;
}

// Slope, mean horizontal speed and along-face share of a face between two
// bottom cells; false when the face carries no slope term.
struct FaceSlope {
    double s = 0.0, speed = 0.0, along = 0.0;
};

// Writes out only when it returns true. The slope is positive where the bed rises from Fcell1 to
// Fcell2, and the callers take the direction of transport from that sign.
bool faceSlope(int f, FaceSlope& out) {
    const int c1 = Fcell1[f], c2 = Fcell2[f];
    if (!isBottom(c1) || !isBottom(c2)) return false;
    const double s = (bedLevel(c2) - bedLevel(c1)) / (Fdist2[f] + Fdist1[f]);
    // The negated comparison also rejects a slope that is not a number.
    if (!(std::fabs(s) > SlopeThreshold)) return false;
    const double u = 0.5 * (Cxvel[c1] + Cxvel[c2]), v = 0.5 * (Cyvel[c1] + Cyvel[c2]);
    const double speed = std::sqrt(u * u + v * v);
    // Without flow the along-face share is undefined: no slope term.
    if (!(speed > 0.0) || !(Fareas[f] > 0.0)) return false;
    // The flux is divided by density and area to give the normal velocity. With flux 600, area 2
    // and speed 0.5 that is 0.3, so the share is 1 - 0.3 / 0.5 = 0.4. Flow straight through the
    // face leaves 0 and the face is skipped.
    const double along = std::max(0.0, 1.0 - std::fabs(0.001 * Fflux[f] / Fareas[f]) / speed);
    if (!(along > 0.0)) return false;
    out = {s, speed, along};
    return true;
}

double speedOf(int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); }

// The steepest-descent neighbour of bottom cell c among w, e, s, n (the first
// of equal drops wins) and the next steepest with a strictly smaller positive
// drop (0 when none).
struct Descent {
    int p = 0, p2 = 0;
    double q = 0.0, o = 0.0;
};

// A drop runs from the underside of c to the top of the neighbour, so only a neighbour lying
// wholly below c's bed counts. If there is none, p stays 0 and q stays 0, which callers must test
// before they index with p.
Descent descentOf(int c) {
    const int nb[4] = {Ccellw[c], Ccelle[c], Ccells[c], Ccelln[c]};
    Descent d;
    const double bed = bedLevel(c);
    for (int n : nb) {
        if (n <= 0) continue;
        const double drop = bed - topLevel(n);
        if (drop > d.q) {
            d.q = drop;
            d.p = n;
        }
    }
    // The second pass needs the final d.q. Drops of 0.2, 0.5, 0.5 and 0.1 give p the second
    // neighbour and p2 the first, with o = 0.2.
    for (int n : nb) {
        if (n <= 0) continue;
        const double drop = bed - topLevel(n);
        if (drop < d.q && drop > d.o) {
            d.o = drop;
            d.p2 = n;
        }
    }
    return d;
}

// The bottom cells of block 1's columns with their bed cells.
template <typename F>
void forEachBlockOneBottom(F&& f) {
    if (NoBlocks < 1) return;
    forEachBlockColumn(1, [&](int i, int j) {
        const int c = columnBottom(i, j);
        if (c <= 0) return;
        const int b = pointbed[i][j];
        // The callers index Barea with b, so a column without a valid bed cell is left out here.
        if (b < 1 || b > NoBedCells) return;
        f(i, j, c, b);
    });
}

template <bool Limited>
void bedSlopeFaces(int first, int last, ShieldsForm form, double coefficient) {
    // Indexed by face type, 1 to 4; slot 0 is a filler that the lateral tests keep from being
    // used.
    double** const sides[5] = {nullptr, Cfrac6, Cfrac3, Cfrac5, Cfrac4};
    const int nf = nfractions;
    for (int f = first; f <= last; ++f) {
        FaceSlope fs;
        if (!faceSlope(f, fs)) continue;
        const int c1 = Fcell1[f], c2 = Fcell2[f], t1 = Ftype1[f], t2 = Ftype2[f];
        const bool lateral1 = t1 >= 1 && t1 <= 4, lateral2 = t2 >= 1 && t2 <= 4;
        const double kt = 0.5 * (Ckinen[c1] + Ckinen[c2]);
        // The minus sign turns a falling bed into a positive m, meaning transport from c1 to c2.
        // With area 2, speed 0.5 and along 0.4 the scale is -400, and a share of -0.5 gives m =
        // 200.
        const double scale = -WaterDensity * Fareas[f] * fs.speed * fs.along;
        for (int k = 1; k <= nf; ++k) {
            const double m = scale * share<Limited>(coefficient, form(slopeShieldsNumber(kt, k)), fs.s);
            if (lateral1) {
                sides[t1][k][c1] += std::max(-m, 0.0);
                Capm[k][c2] += std::max(-m, 0.0);
            }
            // For m = 200 the receiver c2 gains 200 in its coefficient towards c1, and the giver
            // c1 gains 200 in Capm. The block above does the same for negative m, so one of the
            // two adds zero.
            if (lateral2) {
                sides[t2][k][c2] += std::max(m, 0.0);
                Capm[k][c1] += std::max(m, 0.0);
            }
        }
    }
}

}  // namespace

double slopeShieldsNumber(double kt, int k) {
    const double shear = std::max(0.0, 300.0 * kt);
    if (shear <= 0.0) return 0.0;
    // With kt 0.01, a density ratio of 2.65 and a grain of 0.001 the shear is 3 and theta is 3 /
    // 16.19, about 0.185.
    const double theta = shear / ((Freal(11, 1) - 1.0) * Diameter[k] * RhoG);
    // A density ratio below 1 makes theta negative; it is returned as 0, like a bed without shear.
    return theta > 0.0 ? theta : 0.0;
}

double slopeShare(double coefficient, double form, double s, bool limited) {
    return limited ? share<true>(coefficient, form, s) : share<false>(coefficient, form, s);
}

void bedSlopeTransport(int first, int last) {
    if (!Capm || !Cfrac3 || !Cfrac4 || !Cfrac5 || !Cfrac6) return;
    const unsigned v = static_cast<unsigned>(Fint(78, 1));
    const ShieldsForm form = v < 7 ? PlainTheta : ShiftedTheta;
    const double coefficient = Freal(78, 2);
    // Called with 5 to 9, this gives 5 and 6 the plain form and 7 to 9 the shifted one; only 9
    // runs without the limit.
    if (v <= 8) bedSlopeFaces<true>(first, last, form, coefficient);
    else bedSlopeFaces<false>(first, last, form, coefficient);
}

void steepestSlopeTransport() {
    const int v = Fint(78, 1);
    const ShieldsForm form = v == 2 ? RaisedTheta : v == 3 ? ShiftedTheta : PlainTheta;
    const double coefficient = Freal(78, 2);
    const int nf = nfractions;
    forEachBlockOneBottom([&](int i, int j, int c, int b) {
        if (!(Barea[b] > 0.0)) return;
        const double corners[4] = {zval[i][j][1], zval[i][j - 1][1], zval[i - 1][j - 1][1], zval[i - 1][j][1]};
        const auto [lo, hi] = std::minmax_element(corners, corners + 4);
        // The corner range over the side of a square of equal area: 0.3 over an area of 9 gives
        // 0.1. The area test above keeps the divisor positive.
        const double slope = (*hi - *lo) / std::sqrt(Barea[b]);
        if (!(slope > ColumnSlopeThreshold)) return;
        const Descent d = descentOf(c);
        if (!(d.q > MinDrop)) return;
        const double factors = coefficient * slope * 2.0 * Ckdist[c] * speedOf(c) * WaterDensity;
        // Drops of 0.5 and 0.2 split the load into 0.714 and 0.286. Without a second neighbour d.o
        // is 0 and the first takes everything.
        const double mainShare = d.q / (d.q + d.o), secondShare = d.o / (d.q + d.o);
        for (int k = 1; k <= nf; ++k) {
            const double theta = form(slopeShieldsNumber(Ckinen[c], k));
            // Without shear the unraised form is unbounded: no transport.
            const double x = (factors == 0.0 || !(theta > 0.0)) ? 0.0 : factors / std::sqrt(theta);
            // The giver's loss enters its central coefficient, while the receivers gain a source
            // computed with Cconc_old.
            Capm[k][c] += x;
            Csourcem[k][d.p] += Cconc_old[k][c] * x * mainShare;
            if (d.p2 > 0) Csourcem[k][d.p2] += Cconc_old[k][c] * x * secondShare;
        }
    });
}

void faceSlopeTransport() {
    if (!severalFractionEquations() || !Csourcem || !Cconc) return;
    const int v = Fint(78, 1);
    const ShieldsForm form = v == 22 ? PlainTheta : ShiftedTheta;
    const bool edgeOnly = v == 21;
    const double coefficient = Freal(78, 2);
    const int nf = nfractions;
    for (int f = FaceFirst; f <= FaceLast; ++f) {
        // Variant 21 skips a face when both its far cells exist.
        if (edgeOnly && Fcell11[f] > 0 && Fcell22[f] > 0) continue;
        FaceSlope fs;
        if (!faceSlope(f, fs)) continue;
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const double kt = 0.5 * (Ckinen[c1] + Ckinen[c2]);
        const double scale = -WaterDensity * Fareas[f] * fs.speed * fs.along;
        for (int k = 1; k <= nf; ++k) {
            const double m = scale * share<true>(coefficient, form(slopeShieldsNumber(kt, k)), fs.s);
            double* src = Csourcem[k];
            if (m > 0.0) {
                // The source present caps the transfer: m 200 at concentration 0.001 asks for 0.2,
                // but a source of 0.15 yields only 0.15. What one cell loses the other gains, and
                // later faces see the changed sources, so the face order affects the result.
                const double moved = std::min(m * Cconc[k][c1], src[c1]);
                src[c1] -= moved;
                src[c2] += moved;
            } else {
                const double moved = std::min(-m * Cconc[k][c2], src[c2]);
                src[c2] -= moved;
                src[c1] += moved;
            }
        }
    }
}

void steepSlopeTransport() {
    const int v = Fint(78, 1);
    const ShieldsForm form = v == 32 ? RaisedTheta : v == 33 ? ShiftedTheta : PlainTheta;
    const double coefficient = Freal(78, 2);
    const double timeStep = Freal(17);
    const int nf = nfractions;
    forEachBlockOneBottom([&](int, int, int c, int b) {
        const int bedFace = Csurfb[c];
        if (bedFace <= 0) return;
        // Rounding could push the normal's component past 1, where acos has no value. A component
        // of 0.8 gives an inclination of 0.75.
        const double nz = std::min(1.0, std::max(-1.0, Fvecz[bedFace]));
        const double inclination = std::tan(std::acos(nz));
        if (!(inclination > SteepThreshold)) return;
        if (Ccellw[c] > 0 && Ccelle[c] > 0 && Ccells[c] > 0 && Ccelln[c] > 0) return;
        const Descent d = descentOf(c);
        if (!(d.q > MinDrop)) return;
        const double factors =
            coefficient * inclination * 2.0 * Ckdist[c] * speedOf(c) * timeStep * std::sqrt(std::max(0.0, Barea[b])) * 1e6;
        for (int k = 1; k <= nf; ++k) {
            // Read afresh for each giver, so several columns feeding one receiver cannot use it
            // up: a Capm of 100 falls to 80, then to 64 at the limit. Capm must already hold the
            // central coefficients, or the limit means nothing.
            const double limit = 0.2 * Capm[k][d.p];
            const double theta = form(slopeShieldsNumber(Ckinen[c], k));
            // Without shear V is unbounded: it takes its limit (0 when a
            // factor is 0 or the unbounded side is negative).
            double moved = 0.0;
            if (theta > 0.0) moved = std::min(factors / std::sqrt(theta), limit);
            else if (factors > 0.0) moved = limit;
            Capm[k][c] += moved;
            Capm[k][d.p] -= moved;
        }
    });
}

void slopeTransport() {
    // A negative value becomes a very large unsigned one and matches no range, so no slope term is
    // added.
    const unsigned v = static_cast<unsigned>(Fint(78, 1));
    const bool layered = Fint(37) == 3;
    if (v >= 2 && v <= 4 && layered) steepestSlopeTransport();
    else if (v >= 11 && v <= 19 && layered) fatalLog(-8, "F 78 between 11 and 19 does not work\n\n");
    else if (v >= 21 && v <= 29) faceSlopeTransport();
    else if (v >= 31 && v <= 39 && layered) steepSlopeTransport();
    else if (v >= 5 && v <= 9) bedSlopeTransport(FaceFirst, FaceLast);
}
