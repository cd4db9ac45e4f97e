/*
 * Adjusts the equation named by Equation in place: corrections go into its sources, time terms
 * into its central coefficients and sources, and raised diagonals into Cap alone. Most entry
 * points take a cell or face range whose low end is lifted to 1, because index 0 stands for a
 * missing neighbour. The outflow diagonal works in two steps that share cellOutflow:
 * prepareOutflowDiagonal must have filled it before outflowDiagonal reads it. The checks report on
 * the coefficients without changing them, and checkCap does not return. Warnings print once until
 * resetCoefficientTreatments clears their flags.
 */
#include "core/flow/coefficient_treatments.h"

#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/region_fatal.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Once-per-run notes.
std::atomic<bool> warnedNoLimiter[MaxEquations];
// These flags are atomic because they are tested with exchange(true): of several threads that meet
// the same condition, just the first sees false and prints.
std::atomic<bool> warnedFraction{false};
std::atomic<bool> warnedOld2{false};
std::atomic<bool> warnedOld{false};
std::atomic<bool> warnedPseudoStep{false};
// Held while a bad cell is reported; a second thread that meets one waits.
std::mutex capReportLock;

// Outgoing interior face flux of every cell (kg/s), by prepareOutflowDiagonal.
std::vector<double> cellOutflow;

// --- limiters of K 6 10..19 ---

inline double psi10(double r) { return 0.75 * r + 0.25; }
// At r = 1 this gives 0.99998, not exactly 1, because of the rounded constants.
inline double psi11(double r) { return 0.5 * (1.3333 * r + 0.666667); }
// The outer max cuts negative r to 0, and the smallest of the three bounds rules otherwise: r =
// 0.1 gives 0.2 from 2r, r = 1 gives 1 from the middle line, and r = 10 gives the cap of 4.
inline double psi12(double r) { return std::max(0.0, std::min({2.0 * r, 0.75 * r + 0.25, 4.0})); }
// The numerator is 0 for every negative r, so reversed slopes get no correction. At r = -3 it
// becomes 0/0, which is not a number; callers turn that into 0.
inline double psi13(double r) { return 2.0 * (r + std::fabs(r)) / (r + 3.0); }
// The same happens here at r = -1, where both numerator and denominator are 0.
inline double psi14(double r) { return (r + std::fabs(r)) / (r + 1.0); }
// Takes the larger of two capped lines: r = 0.5 gives 1 from the first, and r = 3 gives 2 from the
// second.
inline double psi15(double r) { return std::max({0.0, std::min(2.0 * r, 1.0), std::min(r, 2.0)}); }
inline double psi16(double r) { return std::max(0.0, std::min(r, 1.0)); }
// A constant 1 uses the full upstream slope whatever r is, while the constant 0 of psi18 leaves
// the plain upwind value.
inline double psi17(double) { return 1.0; }
inline double psi18(double) { return 0.0; }
inline double psi19(double r) { return std::max(0.0, std::min({2.0 * r, 0.5 * (1.0 + r), 2.0})); }

// The face loop of the deferred correction, one instance per limiter.
template <double (*Psi)(double)>
void correctFaces(int first, int last, const double* phi, double* source, bool settling, double fall) {
    // Each face writes to both its cells, so two threads sharing a border cell would overwrite
    // each other's sums.
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 <= 0 || c2 <= 0) continue;
        double e = Fflux[f];
        // The settling share is taken off the local flux only, and Fflux stays as it is. It can
        // turn the upstream side: a flux of 0.5 with fall 0.001 and Faz 2 becomes 0.5 - 2 = -1.5,
        // so Fcell2 is then the upstream cell.
        if (settling && (Ftype1[f] == 6 || Ftype2[f] == 6)) e -= 1000.0 * fall * Faz[f];
        int u, uu, d;
        // The sign of the flux picks upstream cell u, the cell uu beyond it, and downstream cell
        // d. The correction needs all three, so a face next to a boundary on its upstream side
        // keeps its uncorrected value.
        if (e > 0.0 && Fcell11[f] > 0) {
            u = c1;
            uu = Fcell11[f];
            d = c2;
        } else if (e < 0.0 && Fcell22[f] > 0) {
            u = c2;
            uu = Fcell22[f];
            d = c1;
        } else {
            continue;
        }
        const double slope = phi[u] - phi[uu];
        // The small constant keeps the division finite when both upstream cells hold the same
        // value. Example with psi10 and flux 10: values 1, 2 and 4 at uu, u and d give slope 1, r
        // = 2, psi = 1.75 and amount 8.75.
        const double r = (phi[d] - phi[u]) / (slope + 1e-30);
        double psi = Psi(r);
        if (std::isnan(psi)) psi = 0.0;
        const double amount = 0.5 * e * psi * slope;
        // A slope of exactly -1e-30 makes r infinite; such a face adds nothing.
        if (!std::isfinite(amount)) continue;
        // One cell loses exactly what the other gains, so the correction creates nothing. The flux
        // sign is kept in amount, so the same two lines serve both directions.
        source[c1] -= amount;
        source[c2] += amount;
    }
}

// Rows of Csourcem as the allocation made them.
int csourcemRows() {
    // The result is a row count, so valid indexes run from 0 to one less. With two fractions it is
    // 5 when F 170 is positive and 3 otherwise; an absent array has no rows.
    if (!Csourcem) return 0;
    if (Fint(170) > 0 && nfractions <= 4) return 5;
    return nfractions + 1;
}

// --- checkCap helpers ---

inline int faceOrZero(const int* side, int c) { return c > 0 ? side[c] : 0; }
// Face 0 means there is no face, and its flux counts as 0 without reading the array.
inline double fluxOf(int f) { return f > 0 ? Fflux[f] : 0.0; }

}  // namespace

// Gives other callers the same limiters that correctFaces uses, with the same rule for a result
// that is not a number: scheme 13 at r = -3 returns 0. An infinite result is passed on.
double limiterValue(int scheme, double r) {
    double v;
    switch (scheme) {
    case 10: v = psi10(r); break;
    case 11: v = psi11(r); break;
    case 12: v = psi12(r); break;
    case 13: v = psi13(r); break;
    case 14: v = psi14(r); break;
    case 15: v = psi15(r); break;
    case 16: v = psi16(r); break;
    case 17: v = psi17(r); break;
    case 18: v = psi18(r); break;
    case 19: v = psi19(r); break;
    default: return 0.0;
    }
    return std::isnan(v) ? 0.0 : v;
}

// Chooses the field and the source array from Equation, then runs the face loop built for the
// scheme, so the limiter is not looked up again at each face.
void deferredCorrection(int firstFace, int lastFace) {
    const int eq = Equation;
    const double* phi = nullptr;
    double* source = Csource;
    bool settling = false;
    double fall = 0.0;
    switch (eq) {
    case 1: phi = Cxvel; break;
    case 2: phi = Cyvel; break;
    case 3: phi = Czvel; break;
    case 5: phi = Ckinen; break;
    case 6: phi = Cepsilon; break;
    case 7: {
        const int k = CurrentFraction;
        const bool several = nfractions > 1;
        // All bounds are tested before any array is indexed by k. The row test matters only with
        // several fractions, because a single fraction writes to Csource and not to Csourcem.
        if (!Cconc || k < 0 || k > nfractions || k > MaxSedimentFractions + 1 || (several && k >= csourcemRows())) {
            if (!warnedFraction.exchange(true))
                logPrintf("Warning: no deferred correction for size fraction %d, which the arrays do not hold\n", k);
            return;
        }
        phi = Cconc[k];
        if (several) source = Csourcem[k];
        settling = true;
        fall = FallVelocity[k];
        break;
    }
    default: return;
    }
    if (!phi || !source) return;

    const int scheme = equationScheme(eq);
    // The face range is clipped at both ends, so a caller may pass a wider range than the grid
    // holds.
    const int first = std::max(firstFace, 1), last = std::min(lastFace, NoSurfaces);
    switch (scheme) {
    case 10: correctFaces<psi10>(first, last, phi, source, settling, fall); break;
    case 11: correctFaces<psi11>(first, last, phi, source, settling, fall); break;
    case 12: correctFaces<psi12>(first, last, phi, source, settling, fall); break;
    case 13: correctFaces<psi13>(first, last, phi, source, settling, fall); break;
    case 14: correctFaces<psi14>(first, last, phi, source, settling, fall); break;
    case 15: correctFaces<psi15>(first, last, phi, source, settling, fall); break;
    case 16: correctFaces<psi16>(first, last, phi, source, settling, fall); break;
    case 17: correctFaces<psi17>(first, last, phi, source, settling, fall); break;
    case 18: correctFaces<psi18>(first, last, phi, source, settling, fall); break;
    case 19: correctFaces<psi19>(first, last, phi, source, settling, fall); break;
    default:
        // K 6 values the reader lets through without a limiter of their own.
        if (eq >= 0 && eq < MaxEquations && !warnedNoLimiter[eq].exchange(true))
            logPrintf("Warning: K 6 = %d of equation %d has no limiter, no deferred correction is made\n",
                      scheme, eq);
        break;
    }
}

// The -10 lies far below the -0.01 limit in checkCoefficients, so a side that the face
// coefficients never wrote shows up there. The upper end is not clipped: lastCell must lie within
// the arrays.
void presetCoefficients(int firstCell, int lastCell) {
    const int first = std::max(firstCell, 1);
    for (int c = first; c <= lastCell; ++c) {
        Cat[c] = -10.0;
        Cab[c] = -10.0;
        Caw[c] = -10.0;
        Cae[c] = -10.0;
        Cas[c] = -10.0;
        Can[c] = -10.0;
    }
    if (equationScheme(1) != 1 || Fint(223) != 2) return;
    // The second-neighbour arrays are filled together or not at all; one missing array leaves the
    // others untouched.
    if (!(Catt && Cabb && Caww && Caee && Cass && Cann)) return;
    for (int c = first; c <= lastCell; ++c) {
        Catt[c] = -10.0;
        Cabb[c] = -10.0;
        Caww[c] = -10.0;
        Caee[c] = -10.0;
        Cass[c] = -10.0;
        Cann[c] = -10.0;
    }
}

void checkCoefficients() {
    // Works in two passes over the same cells: the first looks for a value below the limit and
    // stops at the first hit, the second prints them all. A coefficient of -0.005 passes as
    // rounding, while a leftover -10 is reported.
    if (Fint(223) != 1) return;
    const double* arrays[6] = {Cab, Cat, Cas, Cae, Caw, Can};
    static const char* const lines[6] = {
        "Error in setting coefficients: Cab[%d] = %lf for Iter = %d\n",
        "Error in setting coefficients: Cat[%d] = %lf for Iter = %d\n",
        "Error in setting coefficients: Cas[%d] = %lf for Iter = %d\n",
        "Error in setting coefficients: Cae[%d] = %lf for Iter = %d\n",
        "Error in setting coefficients: Caw[%d] = %lf for Iter = %d\n",
        "Error in setting coefficients: Can[%d] = %lf for Iter = %d\n",
    };
    const int first = std::max(CellFirst, 1), last = CellLast;
    // The log is opened only when there is something to report.
    bool any = false;
    for (int c = first; c <= last && !any; ++c)
        for (const double* a : arrays)
            if (a[c] < -0.01) any = true;
    if (!any) return;
    const int iter = Iter.load();
    LogScope log;
    for (int c = first; c <= last; ++c)
        for (int k = 0; k < 6; ++k)
            if (arrays[k][c] < -0.01) std::fprintf(log.file(), lines[k], c, arrays[k][c], iter);
}

void checkCap(int c) {
    // One report: a second thread that meets a bad cell waits while the first
    // writes. The batch program ends in the first; inside a parallel region the
    // first records the end and leaves, and the second leaves without a report
    // of its own. The windows' escape unwinds the end, which frees the lock
    // for the next run.
    std::unique_lock<std::mutex> reporting(capReportLock);
    // Tested only after the lock is held, so a waiting thread sees the end that the first one
    // recorded. The lock is given up by hand so that its release does not depend on how fatalExit
    // leaves.
    if (regionFatalPending()) {
        reporting.unlock();
        fatalExit(-1);
    }
    const bool valid = c >= 1 && c <= NoCells;
    // A cell number outside the grid is reported with Cap 0, and every lookup by that number is
    // skipped.
    const double cap = valid ? Cap[c] : 0.0;
    {
        // The inner block closes this log scope before fatalLog writes the final line.
        LogScope log;
        log.printf("Error 2, Cap(%d) = %e\n", c, cap);
        if (valid) {
            // Neighbours and faces in the order t b e n w s.
            const int nb[6] = {Ccellt[c], Ccellb[c], Ccelle[c], Ccelln[c], Ccellw[c], Ccells[c]};
            int* const side[6] = {Csurft, Csurfb, Csurfe, Csurfn, Csurfw, Csurfs};
            int face[6], outer[6];
            for (int k = 0; k < 6; ++k) {
                face[k] = side[k][c];
                // This is the neighbour's face on the same side, one cell further out. It is 0
                // where there is no neighbour, and fluxOf then prints 0.
                outer[k] = faceOrZero(side[k], nb[k]);
            }
            log.printf("Velocities: %e %e %e\n", Cxvel[c], Cyvel[c], Czvel[c]);
            log.printf("Volume = %e, Ckdist = %e\n", Cvol[c], Ckdist[c]);
            log.printf("Neighbour indexes: %d %d %d %d %d %d\n", nb[0], nb[1], nb[2], nb[3], nb[4], nb[5]);
            log.printf("Ftype1: %d %d %d %d %d %d\n", Ftype1[face[0]], Ftype1[face[1]], Ftype1[face[2]],
                       Ftype1[face[3]], Ftype1[face[4]], Ftype1[face[5]]);
            log.printf("Ftype2: %d %d %d %d %d %d\n", Ftype2[face[0]], Ftype2[face[1]], Ftype2[face[2]],
                       Ftype2[face[3]], Ftype2[face[4]], Ftype2[face[5]]);
            log.printf("Neighbour anb: %e %e %e %e %e %e\n", Cat[c], Cab[c], Cae[c], Can[c], Caw[c], Cas[c]);
            if (Catt && Cabb && Caee && Cann && Caww && Cass)
                log.printf("Neighbour anbb: %e %e %e %e %e %e\n", Catt[c], Cabb[c], Caee[c], Cann[c], Caww[c],
                           Cass[c]);
            log.printf("Cidist, l+nb: %e %e %e %e %e %e %e\n", Cidist[c], Cidist[nb[0]], Cidist[nb[1]],
                       Cidist[nb[2]], Cidist[nb[3]], Cidist[nb[4]], Cidist[nb[5]]);
            log.printf("Cjdist, l+nb: %e %e %e %e %e %e %e\n", Cjdist[c], Cjdist[nb[0]], Cjdist[nb[1]],
                       Cjdist[nb[2]], Cjdist[nb[3]], Cjdist[nb[4]], Cjdist[nb[5]]);
            log.printf("Side fluxes (tbenws): %e %e %e %e %e %e\n", fluxOf(face[0]), fluxOf(face[1]),
                       fluxOf(face[2]), fluxOf(face[3]), fluxOf(face[4]), fluxOf(face[5]));
            log.printf("Side-side fluxes (tbenws): %e %e %e %e %e %e\n", fluxOf(outer[0]), fluxOf(outer[1]),
                       fluxOf(outer[2]), fluxOf(outer[3]), fluxOf(outer[4]), fluxOf(outer[5]));
            log.printf("Side areas (tbenws): %e %e %e %e %e %e\n", Fareas[face[0]], Fareas[face[1]],
                       Fareas[face[2]], Fareas[face[3]], Fareas[face[4]], Fareas[face[5]]);
            // The neighbours above and below are printed from Cgammaz, the cell itself and its
            // four side neighbours from Cgamma.
            log.printf("Gammas: l+anbb: %e %e %e %e %e %e %e\n", Cgamma[c], Cgammaz[nb[0]], Cgammaz[nb[1]],
                       Cgamma[nb[2]], Cgamma[nb[3]], Cgamma[nb[4]], Cgamma[nb[5]]);
            // Column ends; the walks are bounded so that a broken column cannot loop.
            int low = c, top = c;
            for (int n = 0; n < NoCells && Ccellb[low] > 0; ++n) low = Ccellb[low];
            for (int n = 0; n < NoCells && Ccellt[top] > 0; ++n) top = Ccellt[top];
            // Ckdist acts as half the cell height here: a lowest cell with centre 1.5 and Ckdist
            // 0.5 puts the bed at 1.0. The water level is found the same way, upwards from the top
            // cell.
            log.printf("Bed level: %e\n", Czcenter[low] - Ckdist[low]);
            const int b = Cbedcell[low];
            if (b > 0 && b <= NoBedCells) log.printf("b = %d, i = %d, j = %d\n", b, Bkooi[b], Bkooj[b]);
            log.printf("Water level: %e\n", Czcenter[top] + Ckdist[top]);
        }
    }
    StatusText.format("Error, Cap(%d) = %e\n", c, cap);
    ErrorBreak = 1;
    // The error again after the cell's details, so that it is the log's last line.
    fatalLog(-1, "Error, Cap(%d) = %e\n", c, cap);
}

// F 357 picks one of three treatments: 3 and above spreads a factor down the column, -2 scales
// with the pressure itself, and 0, 1, 2 and -3 tie the top cell to the one below. The range
// selects top cells, but options 3 and above and -3 also write to cells under them, which may lie
// outside it.
void topCellTreatment(int firstCell, int lastCell) {
    const int option = Fint(357, 1);
    const double factor = Freal(357, 2);
    const int first = std::max(firstCell, 1), last = lastCell;
    if (option == -1 || option <= -4) return;

    if (option >= 3) {
        // The k-th cell down from each top cell, as long as two cells lie
        // below it: the bed cell and the one above it are never changed.
        for (int c = first; c <= last; ++c) {
            if (Ccellt[c] != 0) continue;
            int cell = c;
            for (int k = 0; k < option && cell > 0; ++k) {
                const int below = Ccellb[cell];
                if (below <= 0 || Ccellb[below] <= 0) break;
                Cap[cell] += factor;
                // The ratio is that of the depths of two neighbouring centres in a column of equal
                // cells: 1/3 for the top cell, then 3/5 and 5/7. In a column of four cells only
                // the upper two are changed, whatever the option.
                Cab[cell] += factor * (2.0 * k + 1.0) / (2.0 * k + 3.0);
                cell = below;
            }
        }
        return;
    }

    if (option == -2) {
        for (int c = first; c <= last; ++c) {
            if (Ccellt[c] != 0 || Ccellb[c] <= 0) continue;
            // The fourth power makes the term fade quickly at low pressure: with Ckdist 0.5, a
            // pressure of 4905 gives q = 1 and x = 1, and half of it gives x = 0.0625.
            const double q = Cpres[c] / (9810.0 * Ckdist[c]);
            const double x = q * q * q * q;
            // Cap is raised first, and the next line uses the raised value. With Cap 2, factor 3
            // and x = 1, Cap becomes 8 and Cab grows by about 8.
            Cap[c] = Cap[c] * (1.0 + factor * x);
            Cab[c] += Cap[c] * factor * x * 0.3333333333;
        }
        return;
    }

    // Options 0, 1, 2 and -3: the top cell tied to the cell below.
    for (int c = first; c <= last; ++c) {
        const int b = Ccellb[c];
        if (Ccellt[c] != 0 || b <= 0) continue;
        const double d = Ckdist[c];
        Cap[c] = 1e20;
        // The huge Cap drowns the other terms of the row, so the solution is Cab/Cap times the
        // value below. Two cells of Ckdist 0.5 give 0.5 / 1.5, one third, which is the ratio of
        // their centre depths. Cab is replaced here, not added to.
        Cab[c] = 1e20 * d / (2.0 * d + Ckdist[b]);
        // Option 1 drops the top cell's source, while -3 hands it to the cell below so that it
        // still counts in the column. Options 0 and 2 leave it in place, where it is negligible
        // beside 1e20.
        if (option == 1) Csource[c] = 0.0;
        else if (option == -3) Csource[b] += Csource[c];
    }
    if (option == 2) {
        for (int c = first; c <= last; ++c) {
            // Skips the top cells tied above. A column of one cell was not tied, so it passes this
            // test and loses its source as a bed cell.
            if (Ccellt[c] == 0 && Ccellb[c] > 0) continue;
            const int b = Cbedcell[c];
            if (b > 0 && b <= NoBedCells && Bcellb[b] == c) Csource[c] = 0.0;
        }
    }
}

namespace {

// Cap += t, Csource += t value, t = rho V / step over first..last.
inline void addTimeTerm(int first, int last, double rhoOverStep, const double* value) {
    // The same t goes on the diagonal and, times value, into the source, which pulls the solution
    // towards value. With a step of 10 and a volume of 2, t is 200; a value of 3 then adds 600 to
    // the source.
    for (int c = first; c <= last; ++c) {
        const double t = rhoOverStep * Cvol[c];
        Cap[c] += t;
        Csource[c] += t * value[c];
    }
}

// The same for the cells with Ctrekant not 0.
inline void addTimeTermTriangles(int first, int last, double rhoOverStep, const double* value) {
    for (int c = first; c <= last; ++c) {
        if (Ctrekant[c] == 0) continue;
        const double t = rhoOverStep * Cvol[c];
        Cap[c] += t;
        Csource[c] += t * value[c];
    }
}

// Cells of column (i, j) that lie in first..last get Cap multiplied.
void scaleColumn(int i, int j, int first, int last, double factor) {
    // Starts at the cell number stored in zval and climbs through Ccellt. The count limit ends the
    // walk even if the links form a ring, and cells outside the range are passed over but not
    // scaled.
    if (i < 0 || i > ni + 1 || j < 0 || j > nj + 1) return;
    int c = static_cast<int>(zval[i][j][0]);
    for (int n = 0; n < NoCells && c > 0 && c <= NoCells; ++n) {
        if (c >= first && c <= last) Cap[c] *= factor;
        c = Ccellt[c];
    }
}

}  // namespace

// Adds its terms to what Cap and Csource already hold, in a fixed order: the time derivative, the
// pseudo-time terms, the triangle-cell treatment and last the column factors, which therefore
// multiply the time terms as well.
void transientTerm(int firstCell, int lastCell) {
    const double dt = Freal(17);
    // Written as a negated comparison so that a step that is not a number also counts as steady.
    if (!(dt > 1e-8)) return;  // steady: no time derivative
    const int first = std::max(firstCell, 1), last = lastCell;
    if (last < first) return;
    const double rhoOverDt = 1000.0 / dt;
    const int eq = Equation;
    const int f208 = Fint(208);
    const double f61 = Freal(61);
    const int f292 = Fint(292, 1);
    const double pseudoStep = Freal(292, 2);
    const int f235 = Fint(235);
    const int f482 = Fint(482);
    const bool momentum = eq >= 1 && eq <= 3;

    // 1. The time derivative.
    if (!(f482 == 1 && SlideMode == 0)) {
        // This skips the time derivative alone; the pseudo-time terms and column factors below are
        // still considered.
        if (!Cf_old) {
            if (!warnedOld.exchange(true))
                logPrintf("Warning: equation %d has no field of the previous time step, no time term is added\n",
                          eq);
        } else if (f208 > 0 && f61 < 1e-8) {
            if (Cf_old2) {
                for (int c = first; c <= last; ++c) {
                    const double t = rhoOverDt * Cvol[c];
                    Cap[c] += t;
                    // The source aims at the straight-line continuation of the last two steps:
                    // values 2 and then 3 aim at 4. Where both old values are equal, this is the
                    // same as the first-order term.
                    Csource[c] += t * (2.0 * Cf_old[c] - Cf_old2[c]);
                }
            } else {
                if (!warnedOld2.exchange(true))
                    logPrintf("Warning: F 208 %d for equation %d without the field two time steps back, "
                              "the first-order time term is used\n",
                              f208, eq);
                addTimeTerm(first, last, rhoOverDt, Cf_old);
            }
        } else if (f208 == 0 && f61 < 1e-8) {
            addTimeTerm(first, last, rhoOverDt, Cf_old);
        } else {
            // The old neighbour values weighted by F 61 / (1 - F 61).
            if (f61 >= 1.0) fatalLog(-1, "Error: F 61 must be below 1 in a transient run\n");
            // F 61 = 0.25 gives a weight of 1/3 and 0.5 gives 1; at 1 the divisor would be 0,
            // which is why the run ends above. A negative F 208 with F 61 = 0 also comes here, and
            // its weight of 0 leaves the first-order term.
            const double w = f61 / (1.0 - f61);
            const double* old = Cf_old;
            for (int c = first; c <= last; ++c) {
                const double t = rhoOverDt * Cvol[c];
                // Uses the neighbour coefficients as they stand now, so they must be final before
                // this step.
                const double nb = old[Ccelle[c]] * Cae[c] + old[Ccellw[c]] * Caw[c] + old[Ccelln[c]] * Can[c] +
                                  old[Ccells[c]] * Cas[c] + old[Ccellt[c]] * Cat[c] + old[Ccellb[c]] * Cab[c];
                Cap[c] += t;
                Csource[c] += t * old[c] + w * nb;
            }
        }
    }

    // 2. and 3. Pseudo-time terms (the current value as the old one).
    const bool pseudoUsable = pseudoStep > 1e-12;
    const double rhoOverPseudo = pseudoUsable ? 1000.0 / pseudoStep : 0.0;
    // Called only once an option has asked for a pseudo-time term, so the warning appears only in
    // cases that lose one.
    auto pseudoAllowed = [&]() {
        if (pseudoUsable) return true;
        if (!warnedPseudoStep.exchange(true))
            logPrintf("Warning: F 292 %d without a positive pseudo time step, no pseudo-time term is added\n",
                      f292);
        return false;
    };
    // The current value serves as the old one, so the term slows the change per iteration but
    // cancels once the solution stops changing. Unlike the options below, these apply to every
    // equation.
    if (((f292 == 1 || f292 == 5) && (SlideMode == 1 || f482 != 2)) || (f292 == 6 && SlideMode == 1)) {
        if (pseudoAllowed()) addTimeTerm(first, last, rhoOverPseudo, Cf);
    }
    if (momentum) {
        // The branches exclude each other: F 235 of 1 or 5 shuts out F 292 options 2, 3 and 4.
        // With F 235 1, triangle cells receive the physical time term here on top of the one from
        // step 1.
        if (f235 == 1) {
            if (Ctrekant && Cf_old) addTimeTermTriangles(first, last, rhoOverDt, Cf_old);
        } else if (f235 == 5) {
            // Runs after the time terms and so clears their share of the source too, while their
            // share of Cap stays.
            if (Ctrekant)
                for (int c = first; c <= last; ++c)
                    if (Ctrekant[c] != 0) Csource[c] = 0.0;
        } else if (f292 == 2) {
            if (Ctrekant && pseudoAllowed()) addTimeTermTriangles(first, last, rhoOverPseudo, Cf);
        } else if ((f292 == 3 && Iter.load() > 2) || (f292 == 4 && SlideMode == 1)) {
            if (pseudoAllowed()) addTimeTerm(first, last, rhoOverPseudo, Cf);
        }
    }

    // 4. Stiffer side columns of block 1 (only the cells of this range, so
    // that a chunked caller scales every cell once).
    const int f415 = Fint(415);
    if (((f415 == 1 && momentum) || (f415 == 2 && eq == 5)) && zval && NoBlocks >= 1) {
        const BlockRecord& b = BlockTable[1];
        for (int i = b.istart; i <= b.iend; ++i) {
            // For columns 2 to 10, 2 and 10 get factor 4, and 3 and 9 get 2. In narrow blocks the
            // factors multiply: with columns 2 to 4, the middle one gets 2 twice, and a single
            // column gets 4 twice, 16 in all.
            const int js[4] = {b.jstart, b.jend, b.jstart + 1, b.jend - 1};
            const double factor[4] = {4.0, 4.0, 2.0, 2.0};
            for (int k = 0; k < 4; ++k)
                if (js[k] >= b.jstart && js[k] <= b.jend) scaleColumn(i, js[k], first, last, factor[k]);
        }
    }
}

void cornerCellDiagonal(int firstCell, int lastCell) {
    const int first = std::max(firstCell, 1);
    for (int c = first; c <= lastCell; ++c) {
        const int nb[4] = {Ccelle[c], Ccellw[c], Ccells[c], Ccelln[c]};
        const int count = (nb[0] > 0) + (nb[1] > 0) + (nb[2] > 0) + (nb[3] > 0);
        if (count > 2) continue;
        double cap = Cap[c];
        // Cap is compared per unit of Ckdist: a neighbour with Cap 10 and Ckdist 0.5 asks 4 of a
        // cell with Ckdist 0.2. The search starts from the cell's own Cap, so it is never lowered,
        // and a cell without side neighbours keeps it.
        for (int n : nb)
            if (n > 0 && Ckdist[n] > 0.0) cap = std::max(cap, Cap[n] * Ckdist[c] / Ckdist[n]);
        Cap[c] = cap;
    }
}

bool outflowDiagonalDue() { return Freal(52, 1) > 1e-10; }

void prepareOutflowDiagonal() {
    const int cells = NoCells;
    // The array only grows. After a larger grid it stays longer than needed, so the part in use is
    // zeroed on each call.
    if (static_cast<int>(cellOutflow.size()) < cells + 1) cellOutflow.resize(cells + 1);
    std::fill(cellOutflow.begin(), cellOutflow.begin() + cells + 1, 0.0);
    const int first = std::max(FaceFirst, 1), last = std::min(FaceLast, NoSurfaces);
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 < 1 || c2 < 1 || c1 > cells || c2 > cells) continue;
        const double flux = Fflux[f];
        // A positive flux leaves Fcell1. A negative one leaves Fcell2, and subtracting it adds its
        // size: -3 adds 3 to that cell.
        if (flux > 0.0)
            cellOutflow[c1] += flux;
        else
            cellOutflow[c2] -= flux;
    }
}

void outflowDiagonal(int firstCell, int lastCell) {
    const int first = std::max(firstCell, 1);
    // If nothing has been prepared, the array is empty, last becomes -1 and no cell changes.
    const int last = std::min(lastCell, static_cast<int>(cellOutflow.size()) - 1);
    for (int c = first; c <= last; ++c) Cap[c] = std::max(Cap[c], cellOutflow[c]);
}

// Only the warning flags need clearing; cellOutflow is refilled from zero by the next
// prepareOutflowDiagonal.
void resetCoefficientTreatments() {
    for (auto& w : warnedNoLimiter) w = false;
    warnedFraction = false;
    warnedOld2 = false;
    warnedOld = false;
    warnedPseudoStep = false;
}
