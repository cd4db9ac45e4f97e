/*
 * Measures how far the current fields are from satisfying their equations, as a sum of absolute
 * cell residuals divided by the scale of the equation. The options choose among template forms
 * that also store a value per cell, report large residuals to the log or note the cell of the
 * largest one, so that unused extras cost nothing in the loop. The relaxing entry points alter Cap
 * and Csource and measure the relaxed equation, in one pass where the stencil allows it. Results
 * are added to MaxResidual or returned as a part for the caller to add up; the fast-loop
 * measurement overwrites its entries instead.
 */
#include "core/linsolve/residuals.h"

#include "core/linsolve/equation_context.h"
#include "core/linsolve/stencil.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace linsolve;

namespace {

// A central coefficient at or above this marks a pinned cell, whose residual counts as 0.
constexpr double PinnedCap = 1e15;
// A residual scale below this counts as not set.
constexpr double MissingScale = 1e-10;
constexpr double AbsoluteReportLimit = 10000.0;

// The cell of the largest |r_c| of each equation, noted only while
// keepResidualPlaces holds (the outer iteration whose end line may name it).
// Each thread notes the ranges it measures in a slot of its own, merged when
// the place is read, so a measurement takes no lock; threads numbered beyond
// the slots share the last one under a lock.
constexpr int PlaceSlots = 64;
// The alignment starts each slot on a 64-byte boundary, which keeps threads from writing to the
// same cache line when they note places.
struct alignas(64) SlotPlaces {
    ResidualPlace of[MaxEquations];
};
SlotPlaces Places[PlaceSlots];
std::atomic<bool> PlacesKept{false};

// A different iteration replaces the entry whatever its value. If the entry holds 3.0 from
// iteration 7, another 3.0 from iteration 7 leaves it alone, 5.0 replaces it, and 0.1 from
// iteration 8 replaces it too.
void notePlaceIn(ResidualPlace& p, int iter, double value, int cell) {
    if (p.iteration != iter || value > p.value) p = ResidualPlace{iter, cell, value};
}

void notePlace(int e, double value, int cell) {
    // Cell 0 comes from a range in which nothing was taken, such as an empty one.
    if (e < 0 || e >= MaxEquations || cell < 1) return;
    const int iter = Iter.load();
    const int slot = omp_get_thread_num();
    // Threads 0 to 62 own a slot each; thread 63 and those above it all write slot 63, hence the
    // lock below.
    if (slot < PlaceSlots - 1) {
        notePlaceIn(Places[slot].of[e], iter, value, cell);
        return;
    }
#pragma omp critical(kobru_residual_place)
    notePlaceIn(Places[PlaceSlots - 1].of[e], iter, value, cell);
}

// Largest |r| of one range and its cell; without Keep nothing at all.
template <bool Keep>
struct RangeMax {
    // Does nothing, so the measuring loops can call it unconditionally and pay nothing when places
    // are not kept.
    void take(double, int) {}
};
template <>
struct RangeMax<true> {
    // Starts below any absolute value, so the first cell is noted even when its residual is 0.
    double value = -1.0;
    int cell = 0;
    void take(double a, int c) {
        if (a > value) value = a, cell = c;
    }
    // The place is noted when the object leaves scope, after the loop of the range has ended, so
    // shared storage is touched once per range and not once per cell. Equation must still be the
    // one measured.
    ~RangeMax() { notePlace(Equation, value, cell); }
};

// Written as a negated comparison so that a NaN scale also counts as missing.
bool scaleMissing(int e) { return e < 0 || e >= MaxEquations || !(ResidualScale[e] >= MissingScale); }

// L = max(F 38 ResidualScale / NoCells, 0.01).
double reportLimit() {
    const int cells = NoCells > 0 ? NoCells : 1;
    // With F 38 = 10 and 1000 cells, a scale of 2 gives 0.02, while a scale of 0.5 gives 0.005,
    // which is raised to 0.01.
    return std::max(Freal(38) * ResidualScale[Equation] / cells, 0.01);
}

// Per-cell residual array of an equation (null for equations without one).
double* residualArray(int e) {
    // Callers take a null result to mean that nothing is stored per cell.
    switch (e) {
    case 1: return Cres_u;
    case 2: return Cres_v;
    case 3: return Cres_w;
    case 4: return Cpres_res;
    case 5: return Cres_k;
    case 6: return Cres_eps;
    default: return nullptr;
    }
}

// The log line of a cell with a large residual and, with F 1 'E', the dump of
// its neighbourhood. One open and close of the log per cell; the lock keeps
// reports from different threads whole.
__attribute__((noinline, cold)) void reportLargeResidual(int c, double residual, bool twelve) {
    LogScope log;
    log.printf("Large residual for f(%d,%d) : %lg, value: %lf\n", c, Equation, residual, Cf[c]);
    if (Fletter(1) != 'E') return;

    const int w = Ccellw[c], e = Ccelle[c], n = Ccelln[c], s = Ccells[c], b = Ccellb[c], t = Ccellt[c];
    const bool pressure = Equation == 4;
    // The order is the cell itself, then west, east, north, south, bottom, top. The coefficient
    // lines further down print top before bottom, so the last two columns do not correspond.
    auto seven = [&](const char* label, const double* v) {
        log.printf("%s: %lg %lg %lg %lg %lg %lg %lg\n", label, v[c], v[w], v[e], v[n], v[s], v[b], v[t]);
    };
    auto five = [&](const char* label, const double* v) {
        log.printf("%s: %lg %lg %lg %lg %lg\n", label, v[c], v[w], v[e], v[n], v[s]);
    };
    // The concentration is that of row 0, or 0 when there is no Cconc. `end` follows the line
    // break, so passing one more break leaves a blank line after the block.
    auto epsData = [&](const char* label, int x, const char* end) {
        const double conc = Cconc ? Cconc[0][x] : 0.0;
        log.printf("Eps-data %s: %d %d %d %d %d %d %lg %lg %lg %lg\n%s", label, Fflagflow[Csurfw[x]],
                   Fflagflow[Csurfe[x]], Fflagflow[Csurfn[x]], Fflagflow[Csurfs[x]], Fflagflow[Csurft[x]],
                   Fflagflow[Csurfb[x]], Cidist[x], Cjdist[x], Ckdist[x], conc, end);
    };

    log.printf("Source, ap, anb = %lg %lg %lg %lg %lg %lg %lg %lg\n", Csource[c], Cap[c], Caw[c], Cae[c], Can[c],
               Cas[c], Cat[c], Cab[c]);
    if (twelve) log.printf("anbb = %lg %lg %lg %lg %lg %lg\n", Caww[c], Caee[c], Cann[c], Cass[c], Catt[c], Cabb[c]);
    log.printf("Vol, Ckdist, areas: %lg %lg %lg %lg %lg %lg\n", Cvol[c], Ckdist[c], Fareas[Csurfw[c]],
               Fareas[Csurfe[c]], Fareas[Csurfn[c]], Fareas[Csurfs[c]]);
    if (pressure)
        five("InvAp", CinvAp);
    else
        seven("InvAp", CinvAp);
    log.printf("Fluxes: %lg %lg %lg %lg %lg %lg\n", Fflux[Csurfw[c]], Fflux[Csurfe[c]], Fflux[Csurfn[c]],
               Fflux[Csurfs[c]], Fflux[Csurfb[c]], Fflux[Csurft[c]]);
    if (pressure) {
        five("X-velocities", Cxvel);
        five("Y-velocities", Cyvel);
        five("Z-velocities", Czvel);
        five("kinen", Ckinen);
        five("epsilon", Cepsilon);
        five("gamma", Cgamma);
    } else {
        seven("X-velocities", Cxvel);
        seven("Y-velocities", Cyvel);
        seven("Z-velocities", Czvel);
        seven("kinen", Ckinen);
        seven("epsilon", Cepsilon);
        if (twelve)
            log.printf("epsilon,nbb: %lg %lg %lg %lg %lg %lg\n", Cepsilon[Ccellw[w]], Cepsilon[Ccelle[e]],
                       Cepsilon[Ccelln[n]], Cepsilon[Ccells[s]], Cepsilon[Ccellb[b]], Cepsilon[Ccellt[t]]);
        seven("gamma", Cgamma);
        seven("Pressure", Cpres);
    }
    log.printf("TurbDensFlag: %d, TurbulenceModel %d, MinGamma %lg, ArtEddyVisc %lg\n", Fint(71), TurbulenceModel,
               Freal(72), Freal(34));
    epsData("central", c, "");
    epsData("west", w, "");
    epsData("east", e, "");
    epsData("north", n, "");
    epsData("south", s, "\n");
}

// |r_c| of one cell (0 when pinned); Store writes r_c / Cap to the per-cell
// array, Report reports it above the threshold.
template <Stencil S, bool Store, bool Report>
inline double cellResidual(const StencilArrays& k, const double* f, const double* ap, const double* src, int c,
                           double* perCell, double threshold) {
    // Leaves before the store, so the per-cell entry of a pinned cell keeps what it held.
    if (ap[c] >= PinnedCap) return 0.0;
    const double r = neighbourTerms<S>(k, f, c) + src[c] - ap[c] * f[c];
    // Dividing by the central coefficient turns the residual into the change a Jacobi step would
    // make, in the units of the field. The returned sum uses the undivided residual.
    if constexpr (Store) perCell[c] = r / ap[c];
    const double a = std::fabs(r);
    if constexpr (Report) {
        if (a > threshold) reportLargeResidual(c, a, S == Stencil::Twelve);
    }
    return a;
}

// Sum of |r_c| over the unpinned cells; Store writes r_c / Cap to the
// per-cell array, Report reports cells above the threshold.
template <Stencil S, bool Store, bool Report, bool Keep>
double cellResidualSum(int first, int last, double* perCell, double threshold) {
    const StencilArrays k = currentStencil();
    const double* const f = Cf;
    const double* const ap = Cap;
    const double* const src = Csource;
    double sum = 0.0;
    RangeMax<Keep> largest;
    // Cells are taken in ascending order, so on a tie the lowest cell stays the noted one.
    for (int c = first; c <= last; ++c) {
        const double a = cellResidual<S, Store, Report>(k, f, ap, src, c, perCell, threshold);
        sum += a;
        largest.take(a, c);
    }
    return sum;
}

template <bool Store, bool Report, bool Keep>
double cellResidualSum(Stencil s, int first, int last, double* perCell, double threshold) {
    switch (s) {
    case Stencil::Six: return cellResidualSum<Stencil::Six, Store, Report, Keep>(first, last, perCell, threshold);
    case Stencil::Twelve:
        return cellResidualSum<Stencil::Twelve, Store, Report, Keep>(first, last, perCell, threshold);
    case Stencil::List: return cellResidualSum<Stencil::List, Store, Report, Keep>(first, last, perCell, threshold);
    case Stencil::ListSecond:
        return cellResidualSum<Stencil::ListSecond, Store, Report, Keep>(first, last, perCell, threshold);
    }
    return 0.0;
}

// Pressure correction: sum of |Csource| over every cell, pinned ones included.
template <bool Store, bool Report, bool Keep>
double sourceSum(int first, int last, double* perCell, double threshold) {
    const double* const src = Csource;
    double sum = 0.0;
    RangeMax<Keep> largest;
    for (int c = first; c <= last; ++c) {
        // The source is stored as it stands here, not divided by Cap as in the other equations.
        if constexpr (Store) perCell[c] = src[c];
        const double a = std::fabs(src[c]);
        sum += a;
        largest.take(a, c);
        if constexpr (Report) {
            if (a > threshold) reportLargeResidual(c, a, false);
        }
    }
    return sum;
}

// The unnormalised sum of the current equation over first..last.
template <bool Keep>
double residualSum(int first, int last) {
    const int e = Equation;
    // F 153 = 1 stores per-cell values where the equation has an array and reports nothing.
    // Otherwise nothing is stored, and large residuals are reported except on the side-list path
    // of F 137.
    if (Fint(153) == 1) {
        double* perCell = residualArray(e);
        if (e == 4)
            return perCell ? sourceSum<true, false, Keep>(first, last, perCell, 0.0)
                           : sourceSum<false, false, Keep>(first, last, nullptr, 0.0);
        const Stencil s = equationStencil(false);
        return perCell ? cellResidualSum<true, false, Keep>(s, first, last, perCell, 0.0)
                       : cellResidualSum<false, false, Keep>(s, first, last, nullptr, 0.0);
    }
    const double limit = reportLimit();
    // The pressure correction reports above L alone; the fixed limit of 10000 does not lower its
    // threshold.
    if (e == 4) return sourceSum<false, true, Keep>(first, last, nullptr, limit);
    if (Fint(137) > 0) return cellResidualSum<false, false, Keep>(equationStencil(true), first, last, nullptr, 0.0);
    // Reported above L or above 10000, whichever is lower: one compare per cell.
    return cellResidualSum<false, true, Keep>(equationStencil(false), first, last, nullptr,
                                              std::min(limit, AbsoluteReportLimit));
}

double residualSum(int first, int last) {
    // The flag is read once per range, so the cell loop carries no test for it.
    return placesKept() ? residualSum<true>(first, last) : residualSum<false>(first, last);
}

template <bool Divide, bool Pinned>
inline void relaxCell(int c, const CellRelaxation& x, double* ap, double* src) {
    if (Pinned && !(ap[c] < x.pinned)) return;
    // The source term uses the coefficient already relaxed. With ap = 8, division by a factor of
    // 0.8, alpha = 0.8 and phi = 2, the coefficient becomes 10 and the source gains 0.2 * 2 * 10 =
    // 4. A second call on the same cell would relax it again, so each assembly may pass here only
    // once.
    const double a = Divide ? ap[c] / x.factor : ap[c] * x.factor;
    ap[c] = a;
    src[c] += (1.0 - x.alpha) * x.phi[c] * a;
}

template <bool Divide, bool Pinned>
void relaxCells(int first, int last, const CellRelaxation& x) {
    double* const ap = Cap;
    double* const src = Csource;
    for (int c = first; c <= last; ++c) relaxCell<Divide, Pinned>(c, x, ap, src);
}

void relaxRange(int first, int last, const CellRelaxation& x) {
    // A limit of 1e300 or more switches the pinned test off, and every cell is relaxed.
    const bool pinned = x.pinned < 1e300;
    if (x.divide)
        pinned ? relaxCells<true, true>(first, last, x) : relaxCells<true, false>(first, last, x);
    else
        pinned ? relaxCells<false, true>(first, last, x) : relaxCells<false, false>(first, last, x);
}

// relaxCells and cellResidualSum<S, Store, Report, Keep> in one pass.
template <Stencil S, bool Divide, bool Pinned, bool Store, bool Report, bool Keep>
double relaxedResidualSum(int first, int last, const CellRelaxation& x, double* perCell, double threshold) {
    const StencilArrays k = currentStencil();
    const double* const f = Cf;
    double* const ap = Cap;
    double* const src = Csource;
    double sum = 0.0;
    RangeMax<Keep> largest;
    for (int c = first; c <= last; ++c) {
        // Relaxing cell by cell gives the same sum as relaxing the whole range first: the residual
        // of a cell reads Cap and Csource of that cell alone, and Cf is not changed here. The cell
        // must be relaxed before it is measured.
        relaxCell<Divide, Pinned>(c, x, ap, src);
        const double a = cellResidual<S, Store, Report>(k, f, ap, src, c, perCell, threshold);
        sum += a;
        largest.take(a, c);
    }
    return sum;
}

template <Stencil S, bool Store, bool Report, bool Keep>
double relaxedResidualSum(int first, int last, const CellRelaxation& x, double* perCell, double threshold) {
    const bool pinned = x.pinned < 1e300;
    if (x.divide)
        return pinned ? relaxedResidualSum<S, true, true, Store, Report, Keep>(first, last, x, perCell, threshold)
                      : relaxedResidualSum<S, true, false, Store, Report, Keep>(first, last, x, perCell, threshold);
    return pinned ? relaxedResidualSum<S, false, true, Store, Report, Keep>(first, last, x, perCell, threshold)
                  : relaxedResidualSum<S, false, false, Store, Report, Keep>(first, last, x, perCell, threshold);
}

template <bool Store, bool Report, bool Keep>
double relaxedResidualSum(Stencil s, int first, int last, const CellRelaxation& x, double* perCell,
                          double threshold) {
    // Any stencil other than Twelve runs as Six, so list stencils must not be passed in.
    return s == Stencil::Twelve
               ? relaxedResidualSum<Stencil::Twelve, Store, Report, Keep>(first, last, x, perCell, threshold)
               : relaxedResidualSum<Stencil::Six, Store, Report, Keep>(first, last, x, perCell, threshold);
}

template <bool Store, bool Report>
double relaxedResidualSum(Stencil s, int first, int last, const CellRelaxation& x, double* perCell,
                          double threshold) {
    return placesKept() ? relaxedResidualSum<Store, Report, true>(s, first, last, x, perCell, threshold)
                        : relaxedResidualSum<Store, Report, false>(s, first, last, x, perCell, threshold);
}

// Jacobi change of the five coupled fields; sums[l] gains |d| per field.
template <bool Twelve, bool Store>
void fastChangeSums(int first, int last, double* const* perCell, double* sums) {
    const StencilArrays k = currentStencil();
    // The fields are only read, so each change is measured against the same state and the order of
    // the cells does not matter to it, unlike in a Gauss-Seidel sweep.
    for (int l = 0; l < 5; ++l) {
        const double* const f = FastSolverWork[l];
        const double* const inv = FastCoeff[l];
        const double* const src = Csourcem[l];
        double* const out = Store ? perCell[l] : nullptr;
        double sum = 0.0;
        for (int c = first; c <= last; ++c) {
            const double F = inv[c];
            // Skips cells whose inverse coefficient is practically zero, and NaN as well; their
            // stored entry keeps its old value.
            if (!(F > 1e-14)) continue;
            const double terms = Twelve ? twelveTerms<PlainAccess>(k, f, c) : sixTerms<PlainAccess>(k, f, c);
            // With terms = 6, source 2, F = 0.25 and a present value of 1.5, the change is 8 *
            // 0.25 - 1.5 = 0.5.
            const double d = (terms + src[c]) * F - f[c];
            if constexpr (Store) out[c] = d;
            sum += std::fabs(d);
        }
        // Assigned, not added: a second call for another range would replace the sums of the
        // first.
        sums[l] = sum;
    }
}

}  // namespace

// Relaxed order is enough because the flag only selects a code path and publishes no other data.
void keepResidualPlaces(bool keep) { PlacesKept.store(keep, std::memory_order_relaxed); }

bool placesKept() { return PlacesKept.load(std::memory_order_relaxed); }

ResidualPlace largestResidualPlace(int equation) {
    if (equation < 0 || equation >= MaxEquations) return ResidualPlace{};
    // The latest iteration noted; in it the largest value, the lowest slot
    // (the first range) on a tie, as one thread measuring in order finds it.
    // Read after the parallel regions that noted them have ended.
    ResidualPlace best;
    for (const SlotPlaces& slot : Places) {
        const ResidualPlace& p = slot.of[equation];
        if (p.cell < 1) continue;
        // An entry left from iteration 11 with value 90 loses to one from iteration 12 with value
        // 4. A second slot with 4 from iteration 12 does not replace the first, since the
        // comparison is strict.
        if (best.cell < 1 || p.iteration > best.iteration || (p.iteration == best.iteration && p.value > best.value))
            best = p;
    }
    return best;
}

// Needed when iteration numbers start again: a slot that is not rewritten would otherwise win with
// its higher old number. No thread may be measuring meanwhile.
void clearResidualPlaces() {
    for (SlotPlaces& slot : Places)
        for (ResidualPlace& p : slot.of) p = ResidualPlace{};
}

void computeResidual(int first, int last) {
    if (scaleMissing(Equation))
        fatalLog(-1,
                 "Error, residual not set for Equation no. %d\n"
                 "This error often occur when inflow discharges are not set.\n\n",
                 Equation);
    double sum = residualSum(first, last);
    // Taken off once from the signed total of the call, not per cell, so a call for part of the
    // range would subtract the whole discharge too.
    if (Equation == 4 && Fint(153) == 1) sum -= NetGroupDischarge;
    // Adds to the entry, which therefore has to be reset before a new measurement. The update has
    // no lock, so threads must not call this for the same equation at once.
    MaxResidual[Equation] += sum / ResidualScale[Equation];
}

double computeResidualPart(int first, int last) {
    if (scaleMissing(Equation))
        fatalLog(-1,
                 "Error residual not set for equation %d\n"
                 "This error often occurs when the inflow discharge is not set\n"
                 "The discharge can be set in the DischargeEditor or on the F 237 data set in the control file\n"
                 "Default discharge groups can be set on the F 314 data set in the control file\n\n",
                 Equation);
    // Only returns the share of this range and leaves MaxResidual alone, so threads can measure
    // disjoint ranges and the caller adds the results. NetGroupDischarge is not subtracted here.
    return residualSum(first, last) / ResidualScale[Equation];
}

double relaxAndResidualPart(int first, int last, const CellRelaxation& x) {
    // The forms of residualSum on the six- and twelve-term stencils; the
    // pressure correction and the side lists relax first, then measure.
    const int e = Equation;
    // A missing scale goes to the two-step route at the end, where computeResidualPart logs the
    // message.
    if (e != 4 && !scaleMissing(e)) {
        const Stencil s = equationStencil(false);
        if (Fint(153) == 1) {
            double* perCell = residualArray(e);
            const double sum = perCell ? relaxedResidualSum<true, false>(s, first, last, x, perCell, 0.0)
                                       : relaxedResidualSum<false, false>(s, first, last, x, nullptr, 0.0);
            return sum / ResidualScale[e];
        }
        // The case left over, F 137 above 0 without F 153 = 1, needs the side lists and so falls
        // through to the two separate passes.
        if (Fint(137) <= 0) {
            const double threshold = std::min(reportLimit(), AbsoluteReportLimit);
            return relaxedResidualSum<false, true>(s, first, last, x, nullptr, threshold) / ResidualScale[e];
        }
    }
    relaxRange(first, last, x);
    return computeResidualPart(first, last);
}

void relaxAndComputeResidual(int first, int last, const CellRelaxation& x) {
    // The pressure correction has to go through computeResidual, which accounts for
    // NetGroupDischarge; the one-pass form does not.
    if (Equation == 4 || scaleMissing(Equation)) {
        relaxRange(first, last, x);
        computeResidual(first, last);
        return;
    }
    MaxResidual[Equation] += relaxAndResidualPart(first, last, x);
}

void computeResidualsFast() {
    for (int e = 1; e <= 6; ++e)
        if (scaleMissing(e)) fatalLog(-1, "Error, residual not set for equation no. %d\n", e);
    if (!FastSolverWork || !FastCoeff || !Csourcem) return;

    double* const perCell[5] = {Cres_u, Cres_v, Cres_w, Cres_k, Cres_eps};
    // Storing is all or nothing: one absent array turns it off for all five fields, since the
    // kernel writes every row without a test.
    const bool store = Cres_u && Cres_v && Cres_w && Cres_k && Cres_eps;
    const bool twelve = equationScheme(Equation) == 1 && secondNeighboursExist();
    double sums[5] = {0, 0, 0, 0, 0};
    const int first = CellFirst, last = CellLast;
    if (twelve)
        store ? fastChangeSums<true, true>(first, last, perCell, sums)
              : fastChangeSums<true, false>(first, last, perCell, sums);
    else
        store ? fastChangeSums<false, true>(first, last, perCell, sums)
              : fastChangeSums<false, false>(first, last, perCell, sums);

    // Maps rows to equation numbers. Equation 4, the pressure correction, has no row, so rows 3
    // and 4 belong to equations 5 and 6.
    static const int equationOf[5] = {1, 2, 3, 5, 6};
    // Overwrites the entries, so nothing has to be reset before this call.
    for (int l = 0; l < 5; ++l) MaxResidual[equationOf[l]] = sums[l] / ResidualScale[equationOf[l]];
}
