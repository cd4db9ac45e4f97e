/*
 * Assembles the coefficients of the flow and turbulence equations in parallel, first the neighbour
 * coefficients and sources, then the diagonal Cap, its relaxation and the residual. A launcher
 * returns false at once when the settings forbid the parallel path; otherwise it fills a record,
 * cuts the cells into chunks, opens the OpenMP region and raises a fatal end after it. The bodies
 * share the global cell arrays and write them chunk by chunk, while each thread keeps its own
 * residual sum and adds it to the record once. The coefficient launcher has to run before the
 * relaxation launcher of the same equation, because the latter sums what the former left in the
 * arrays.
 */
#include "core/flow/assembly_bodies.h"

#include "core/flow/coefficient_treatments.h"
#include "core/flow/eddy_viscosity.h"
#include "core/flow/turbulence_sources.h"
#include "core/flow/wall_laws.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/parallel_solvers.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/residuals.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/parallel.h"
#include "core/model/records.h"
#include "core/model/region_fatal.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <omp.h>

namespace {

// Runs fn(first, last) on every non-empty chunk of the calling thread, in
// ascending order. Each chunk is guarded: a fatal end met in it is raised by
// the launcher after the region, and the thread still meets the region's
// barriers.
template <class Fn>
inline void forMyChunks(const AssemblyChunks& chunks, Fn fn) {
    int firstChunk, count;
    chunksOfThread(chunks.count, omp_get_thread_num(), omp_get_num_threads(), firstChunk, count);
    for (int k = firstChunk; k < firstChunk + count; ++k) {
        // Chunks count from 1 and ends[0] is the cell before the range: with ends 0, 40, 95, chunk
        // 2 is cells 41 to 95. Two equal ends make an empty chunk, which is skipped.
        const int a = chunks.ends[k - 1] + 1, b = chunks.ends[k];
        if (a <= b) guardedRegionBody([&] { fn(a, b); });
    }
}

inline int rangeFirstOf(const AssemblyChunks& chunks) { return chunks.ends[0] + 1; }
inline int rangeLastOf(const AssemblyChunks& chunks) { return chunks.ends[chunks.count]; }

// The second-neighbour arrays may be null. All six must be there before a loop touches one of
// them.
bool secondNeighboursExist() { return Catt && Cabb && Caww && Caee && Cass && Cann; }

// The caller passes second as true only when secondNeighboursExist() holds, since the second loop
// writes through those pointers unchecked.
void clearNeighbours(int a, int b, bool second) {
    for (int c = a; c <= b; ++c) {
        Cat[c] = 0.0;
        Cab[c] = 0.0;
        Caw[c] = 0.0;
        Cae[c] = 0.0;
        Cas[c] = 0.0;
        Can[c] = 0.0;
    }
    if (!second) return;
    for (int c = a; c <= b; ++c) {
        Catt[c] = 0.0;
        Cabb[c] = 0.0;
        Caww[c] = 0.0;
        Caee[c] = 0.0;
        Cass[c] = 0.0;
        Cann[c] = 0.0;
    }
}

// Cap += the six neighbour coefficients (and the six second-neighbour ones).
void addNeighbourSums(int a, int b, bool second) {
    // Cap is also on the right-hand side, so what it already holds is kept. A second call in the
    // same assembly would count the neighbours twice.
    for (int c = a; c <= b; ++c) Cap[c] = Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c] + Cap[c];
    if (!second) return;
    for (int c = a; c <= b; ++c) Cap[c] = Cann[c] + Cass[c] + Caee[c] + Caww[c] + Catt[c] + Cabb[c] + Cap[c];
}

// ------------------------------------------------------- coefficient bodies

enum class CoefficientKind { Turbulence, Momentum };

template <CoefficientKind Kind>
void coefficientBody(const CoefficientRecord& record) {
    const int rangeFirst = rangeFirstOf(record.chunks), rangeLast = rangeLastOf(record.chunks);
    // Momentum takes the scheme of equation 1 for all its components, whatever Equation is at the
    // time; turbulence asks for the current equation.
    const int scheme = equationScheme(Kind == CoefficientKind::Turbulence ? Equation : 1);
    const bool second = scheme == 1 && secondNeighboursExist();
    const bool preset = Fint(223) > 0;
    // The viscosity step is given the whole cell range besides its own chunk.
    auto viscosity = [rangeFirst, rangeLast](int a, int b) { eddyViscosityChunk(a, b, rangeFirst, rangeLast); };
    // Clearing comes before the sources, wall laws and preset coefficients, so that values these
    // write into the neighbour arrays are not wiped.
    auto rest = [second, preset](int a, int b) {
        roughnessZoneViscosity(a, b);
        clearNeighbours(a, b, second);
        if (Kind == CoefficientKind::Turbulence) {
            turbulenceSources(a, b);
            wallLaws(a, b);
        } else if (preset) {
            presetCoefficients(a, b);
        }
    };
    // The soil step works on the whole range, so the viscosity of every chunk must be finished
    // first: hence the barrier. The end of the single construct holds the other threads until the
    // step is done. Without it, each chunk goes through both parts in one pass.
    if (record.soilStep) {
        forMyChunks(record.chunks, viscosity);
#pragma omp barrier
#pragma omp single
        guardedRegionBody(soilBodyViscosity);
        forMyChunks(record.chunks, rest);
    } else {
        forMyChunks(record.chunks, [&](int a, int b) {
            viscosity(a, b);
            rest(a, b);
        });
    }
}

// -------------------------------------------------------- relaxation bodies

enum class PressureSite { PressureCorrection, WaterSolve };

template <PressureSite Site>
void pressureBody(RelaxationRecord& record) {
    const bool raise = Site == PressureSite::WaterSolve && Fint(373) == 1;
    int topPasses;
    if (Site == PressureSite::PressureCorrection) {
        topPasses = Fint(36) >= 13 && Fint(36) <= 19 ? 1 : 0;
    } else {
        // NoBlocks is checked against 1 and MaxBlocks before it is used as an index; the order of
        // these conditions matters.
        const bool slideBlock = SlideMode == 1 && NoBlocks >= 1 && NoBlocks <= MaxBlocks &&
                                BlockTable[NoBlocks].slide > 0 && BlockTable[NoBlocks].cellstart < CellLast;
        // Both conditions can hold together, and the top cells are then treated twice.
        topPasses = (Fint(181) > 0 ? 1 : 0) + (slideBlock ? 1 : 0);
    }
    double sum = 0.0;
    forMyChunks(record.chunks, [&](int a, int b) {
        for (int c = a; c <= b; ++c) {
            const double s = Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c];
            // A cell without any coefficients gets 1, which keeps its equation solvable; a tiny
            // sum is lifted to 1e-10. So 0 gives 1, 1e-20 gives 1e-10, and 0.3 stays.
            Cap[c] = s < 1e-30 ? 1.0 : std::max(s, 1e-10);
        }
        if (raise) {
            for (int c = a; c <= b; ++c) {
                // Each horizontal coefficient towards an existing neighbour is raised to at least
                // 5 % of the diagonal as it was before the raise. With Cap = 2 the floor is 0.1,
                // so Caw = 0.03 becomes 0.1 and Cas = 0.4 stays. Cat and Cab are left alone, and
                // Cap is summed again to match.
                const double g = 0.05 * Cap[c];
                if (Ccellw[c] > 0) Caw[c] = std::max(Caw[c], g);
                if (Ccells[c] > 0) Cas[c] = std::max(Cas[c], g);
                if (Ccelle[c] > 0) Cae[c] = std::max(Cae[c], g);
                if (Ccelln[c] > 0) Can[c] = std::max(Can[c], g);
                Cap[c] = std::max(Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c], 1e-10);
            }
        }
        // The treatment comes before the residual, which is thus taken from the coefficients the
        // treatment leaves.
        for (int p = 0; p < topPasses; ++p) topCellTreatment(a, b);
        sum += computeResidualPart(a, b);
        for (int c = a; c <= b; ++c) Cf[c] = 0.0;
    });
    // One atomic addition per thread, after its last chunk, instead of one per cell.
    atomicAddDouble(&record.residual, sum);
}

enum class TurbulenceSite { Equation, K, Epsilon };

// The three sites share every step and differ in the relaxation factor, the array of the unknown
// and the limit for pinned values.
template <TurbulenceSite Site>
void turbulenceBody(RelaxationRecord& record) {
    const double alpha = Site == TurbulenceSite::Equation ? record.relaxation
                         : Site == TurbulenceSite::K      ? KinenRelaxation
                                                          : EpsilonRelaxation;
    const double* const phi = Site == TurbulenceSite::Equation ? Cf
                              : Site == TurbulenceSite::K      ? Ckinen
                                                               : Cepsilon;
    const bool transient = Freal(17) > 1e-8;
    const bool second = equationScheme(Equation) == 1 && secondNeighboursExist();
    // Epsilon fixed by the wall laws stays pinned.
    const CellRelaxation relaxation{alpha, alpha, true, phi, Site == TurbulenceSite::Epsilon ? 1e20 : 1e300};
    double sum = 0.0;
    forMyChunks(record.chunks, [&](int a, int b) {
        // The time term goes in before the sums, and the diagonal must be complete before it is
        // relaxed and the residual taken.
        if (transient) transientTerm(a, b);
        addNeighbourSums(a, b, second);
        sum += relaxAndResidualPart(a, b, relaxation);
    });
    atomicAddDouble(&record.residual, sum);
}

// Every cell of a flat bottom cell's column gets the column mean of CinvAp.
void columnMeanInverse(int a, int b) {
    // Walks upward from each bottom cell, so a column is averaged once: inverses 2, 4 and 6 all
    // become 4. The walk follows Ccellt without looking at b, so a column has to lie within one
    // chunk, with its CinvAp already written.
    for (int c = a; c <= b; ++c) {
        if (Ccellb[c] != 0) continue;
        // The square root turns the face area into a length: for an area of 0.25 the limit on
        // Ckdist is 0.005. Written as a negation, the test also skips a column whose ratio is not
        // a number.
        if (!(Ckdist[c] / std::sqrt(Faz[Csurfb[c]]) < 0.01)) continue;
        double s = 0.0;
        int n = 0;
        // The count bound ends the walk even if the Ccellt links should form a loop.
        for (int m = c; m > 0 && n < NoCells; m = Ccellt[m]) {
            s += CinvAp[m];
            ++n;
        }
        const double mean = s / n;
        for (int m = c, k = 0; m > 0 && k < n; m = Ccellt[m], ++k) CinvAp[m] = mean;
    }
}

// The launchers call this before the region opens; the body calls it again under the guard.
void requireMomentumEquation() {
    if (Equation < 1 || Equation > 3)
        fatalLog(-1, "Error: momentum relaxation body called with Equation %d\n", Equation);
}

void momentumBody(RelaxationRecord& record) {
    // Equation is the same for the whole team: every thread leaves here.
    if (Equation < 1 || Equation > 3) {
        guardedRegionBody(requireMomentumEquation);
        return;
    }
    const int eq = Equation;
    const double* const phi = eq == 1 ? Cxvel : eq == 2 ? Cyvel : Czvel;
    const bool transient = Freal(17) > 1e-8;
    // CinvAp2 is filled with equation 1 only, and only if the array exists.
    const bool inverse2 = Fint(171) == 1 && eq == 1 && CinvAp2;
    const bool second = equationScheme(eq) == 1 && secondNeighboursExist();
    const bool columnMean = eq == 1 && Fint(327) == 1;
    // The launchers sum each cell's outgoing flux before the region.
    const bool outflow = outflowDiagonalDue();
    const double relax = VelocityRelaxation, invRelax = InvRelaxU;
    double sum = 0.0;
    auto assemble = [&](int a, int b) {
        if (transient) transientTerm(a, b);
        // This has to stay ahead of addNeighbourSums: it uses the diagonal while the neighbour
        // coefficients are not yet in it, but after the time term.
        if (inverse2)
            for (int c = a; c <= b; ++c) CinvAp2[c] = relax / Cap[c];
        addNeighbourSums(a, b, second);
        if (outflow) outflowDiagonal(a, b);
    };
    const CellRelaxation relaxation{relax, invRelax, false, phi, 1e300};
    auto relaxChunk = [&](int a, int b) {
        // The residual needs only the relaxed Cap and Csource of each cell.
        sum += relaxAndResidualPart(a, b, relaxation);
        // Only equation 1 stores the inverse diagonal; equations 2 and 3 leave CinvAp as it was.
        if (eq == 1) {
            for (int c = a; c <= b; ++c) {
                const double ap = Cap[c];
                // The negated range test also sends a Cap that is not a number to checkCap, before
                // the division.
                if (!(ap >= 1e-30 && ap <= 1e20)) checkCap(c);
                CinvAp[c] = 1.0 / ap;
            }
            // Runs after the loop because the mean reads the inverses of whole columns, including
            // cells above the current one.
            if (columnMean) columnMeanInverse(a, b);
        }
    };
    // The corner step changes diagonals over the whole range, so all chunks must be assembled
    // before it and none relaxed until it is over. Merging the two passes would let a thread relax
    // a cell whose diagonal is still to change.
    if (record.cornerStep) {
        forMyChunks(record.chunks, assemble);
#pragma omp barrier
#pragma omp single
        guardedRegionBody([&] { cornerCellDiagonal(rangeFirstOf(record.chunks), rangeLastOf(record.chunks)); });
        forMyChunks(record.chunks, relaxChunk);
    } else {
        forMyChunks(record.chunks, [&](int a, int b) {
            assemble(a, b);
            relaxChunk(a, b);
        });
    }
    atomicAddDouble(&record.residual, sum);
}

// ---------------------------------------------------------------- launchers

bool parallelAllowed(int g50Integer) { return Fint(206) >= 1 && !g50Serial(g50Integer); }

// kinenFloor, when given: the k floor over 1..NoCells first (an even static
// share per thread; the loop's barrier ends it before the chunks read k).
bool launchCoefficients(int g50Integer, bool wallLawsRun, void (*body)(const CoefficientRecord&),
                        const double* kinenFloor = nullptr) {
    // Nothing has been changed when this returns false, so the caller can still take another path.
    if (!parallelAllowed(g50Integer)) return false;
    CoefficientRecord record;
    buildAssemblyChunks(record.chunks);
    record.soilStep = soilBodyStep(CellLast);
    // Done by one thread before the region, since the turbulence body calls wallLaws from every
    // thread.
    if (wallLawsRun) prepareWallLaws();
    const int cells = NoCells;
#pragma omp parallel
    {
        if (kinenFloor) {
            const double floor = *kinenFloor;
#pragma omp for schedule(static)
            // The floor covers all cells from 1, not just the range of the chunks.
            for (int c = 1; c <= cells; ++c) Ckinen[c] = std::max(Ckinen[c], floor);
        }
        body(record);
    }
    // An exception may not leave a parallel region, so a fatal end stored by the guard is raised
    // here.
    raiseRegionFatal();
    return true;
}

bool launchRelaxation(int g50Integer, double relaxation, bool cornerStep, void (*body)(RelaxationRecord&)) {
    if (!parallelAllowed(g50Integer)) return false;
    RelaxationRecord record;
    record.relaxation = relaxation;
    // The threads only add to the residual, so it must start from zero.
    record.residual = 0.0;
    record.cornerStep = cornerStep;
    buildAssemblyChunks(record.chunks);
#pragma omp parallel
    body(record);
    raiseRegionFatal();
    // Equation is checked as an index before the residual of the whole team is stored under it.
    if (Equation >= 0 && Equation < MaxEquations) MaxResidual[Equation] = record.residual;
    return true;
}

}  // namespace

void buildAssemblyChunks(AssemblyChunks& chunks) {
    // The number of chunks follows the setting, not the threads OpenMP really grants, so the cuts
    // stay the same with a smaller team. A setting below 1 gives one chunk, one above
    // MaxAssemblyChunks gives that maximum.
    chunks.count = std::min(std::max(Fint(206), 1), MaxAssemblyChunks);
    columnChunkEnds(CellFirst, CellLast, chunks.count, chunks.ends);
}

// These plain functions give the launchers something to pass as a pointer; several of them run the
// same body.
void turbulenceCoefficientChunks(const CoefficientRecord& r) { coefficientBody<CoefficientKind::Turbulence>(r); }
void momentumCoefficientChunks(const CoefficientRecord& r) { coefficientBody<CoefficientKind::Momentum>(r); }
void waterSolveMomentumCoefficientChunks(const CoefficientRecord& r) { coefficientBody<CoefficientKind::Momentum>(r); }
void waterSolveKCoefficientChunks(const CoefficientRecord& r) { coefficientBody<CoefficientKind::Turbulence>(r); }
void waterSolveEpsilonCoefficientChunks(const CoefficientRecord& r) {
    coefficientBody<CoefficientKind::Turbulence>(r);
}

void pressureCorrectionChunks(RelaxationRecord& r) { pressureBody<PressureSite::PressureCorrection>(r); }
void waterSolvePressureChunks(RelaxationRecord& r) { pressureBody<PressureSite::WaterSolve>(r); }
void turbulenceEquationChunks(RelaxationRecord& r) { turbulenceBody<TurbulenceSite::Equation>(r); }
void waterSolveKChunks(RelaxationRecord& r) { turbulenceBody<TurbulenceSite::K>(r); }
void waterSolveEpsilonChunks(RelaxationRecord& r) { turbulenceBody<TurbulenceSite::Epsilon>(r); }
void momentumEquationsChunks(RelaxationRecord& r) { momentumBody(r); }
void waterSolveMomentumChunks(RelaxationRecord& r) { momentumBody(r); }

bool launchTurbulenceCoefficientChunks() { return launchCoefficients(6, true, turbulenceCoefficientChunks); }
bool launchMomentumCoefficientChunks() { return launchCoefficients(2, false, momentumCoefficientChunks); }
bool launchWaterSolveMomentumCoefficientChunks() {
    return launchCoefficients(2, false, waterSolveMomentumCoefficientChunks);
}
bool launchWaterSolveKCoefficientChunks() { return launchCoefficients(6, true, waterSolveKCoefficientChunks); }
bool launchWaterSolveEpsilonCoefficientChunks() {
    return launchCoefficients(7, true, waterSolveEpsilonCoefficientChunks);
}
// The address of the parameter is good for the whole region, because the launcher returns only
// after the threads have joined.
bool launchWaterSolveEpsilonCoefficientChunks(double kinenFloor) {
    return launchCoefficients(7, true, waterSolveEpsilonCoefficientChunks, &kinenFloor);
}

// The pressure body does not read the relaxation, so 0.0 is a mere filler.
bool launchPressureCorrectionChunks() { return launchRelaxation(8, 0.0, false, pressureCorrectionChunks); }
bool launchWaterSolvePressureChunks() { return launchRelaxation(8, 0.0, false, waterSolvePressureChunks); }
// The one launcher whose relaxation value is used; the k and epsilon ones below pass 0.0 and their
// body takes the global factors.
bool launchTurbulenceEquationChunks(double relaxation) {
    return launchRelaxation(10, relaxation, false, turbulenceEquationChunks);
}
bool launchWaterSolveKChunks() { return launchRelaxation(10, 0.0, false, waterSolveKChunks); }
bool launchWaterSolveEpsilonChunks() { return launchRelaxation(10, 0.0, false, waterSolveEpsilonChunks); }

// The permission is asked first, so that a refusal leaves no preparation behind. The outflow sums
// must be ready before the region, where outflowDiagonal is called chunk by chunk.
bool launchMomentumEquationsChunks() {
    if (!parallelAllowed(3)) return false;
    requireMomentumEquation();
    if (outflowDiagonalDue()) prepareOutflowDiagonal();
    return launchRelaxation(3, 0.0, Fint(382) > 0, momentumEquationsChunks);
}

// Same order of steps as launchMomentumEquationsChunks, with the entry point of the water solve.
bool launchWaterSolveMomentumChunks() {
    if (!parallelAllowed(3)) return false;
    requireMomentumEquation();
    if (outflowDiagonalDue()) prepareOutflowDiagonal();
    return launchRelaxation(3, 0.0, Fint(382) > 0, waterSolveMomentumChunks);
}
