// The k, epsilon and constituent phases of one inner iteration of the main
// flow loop (WaterSolve).
//
// Serial and parallel forms: F 206 = 0 or the G 50 integers 6 (k
// coefficients), 7 (epsilon coefficients) and 10 (both assemblies) run the
// serial loops here; G 50 (1st) makes the checked k face coefficients serial.
// The parallel k assembly has no nestedBlockSources step, and the parallel
// assemblies leave out the non-conformal lists, by design of the method.
#include "core/flow/assembly_bodies.h"
#include "core/flow/coefficient_treatments.h"
#include "core/flow/discharge_bc.h"
#include "core/flow/eddy_viscosity.h"
#include "core/flow/face_coefficients.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/flow_phases.h"
#include "core/flow/flow_sources.h"
#include "core/flow/nested_blocks.h"
#include "core/flow/stratification.h"
#include "core/flow/turbulence_equations.h"
#include "core/flow/turbulence_sources.h"
#include "core/flow/wall_laws.h"
#include "core/flow/water_solve_support.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/line_solvers.h"
#include "core/linsolve/multigrid.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/residuals.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/upward_calls.h"

#include <algorithm>

namespace {

// Cells with this Cap or more are pinned by the wall laws.
constexpr double PinnedCap = 1e20;
constexpr double EpsilonFloor = 1e-16;

bool transientRun() { return Freal(17) > 1e-8; }

// K 5 corrections before the solver: multigrid only for 10 (with the F 168
// levels), the block correction by 1, 2 and 3.
void correctionsBeforeSolve(int m) {
    const int k5 = Kint(5, Equation);
    if (k5 == 10 && Fint(168) > 0) multigridCorrection();
    if (k5 == 1 || (k5 == 2 && m == 1) || (k5 == 3 && m == 1 && Iter == 1)) blockCorrection();
}

void cellReport(int m) {
    if (Iter == Fint(218) + 1 && Fint(218, 2) != 0 && m <= 2) bugtrapCell(m);
}

// Coefficients of k or epsilon over the whole ranges.
void serialCoefficients(int first, int last) {
    eddyViscosity(first, last);
    clearNeighbourCoefficients(first, last);
    turbulenceSources(first, last);
    prepareWallLaws();
    wallLaws(first, last);
}

void sourcesAfterCoefficients(int eq, int first, int last) {
    if (Fint(115) > 0) vegetationParameters();
    if (NoInterfaceFaces > 0) nestedInterfaceCoupling();
    addDamping(first, last);
    if (Freal(52) > 1e-10) windStress(eq);
}

void kEquation(int m) {
    const int first = CellFirst, last = CellLast;
    Equation = 5;
    Cf_old = Ckinen_old;
    Cf_old2 = Fint(208) > 0 ? Ckinen_old : nullptr;
    if (Fint(71) > 0) {
        DampingExponent = Freal(82, 3);
        DampingCoefficient = Freal(82, 4);
    }
    wallStamp(18);
    Cxvel[0] = Cyvel[0] = Czvel[0] = 0.0;

    if (!launchWaterSolveKCoefficientChunks()) {
        serialCoefficients(first, last);
        clearEntryZero();
        faceCoefficients(FaceFirst, FaceLast);
    } else {
        clearEntryZero();
        if (g50Serial(1))
            checkedCoefficients(FaceFirst, FaceLast);
        else
            checkedCoefficientsChunked();
    }
    wallStamp(19);
    dischargeBoundary();
    wallStamp(20);
    sourcesAfterCoefficients(5, first, last);
    wallStamp(21);
    Cf = Ckinen;

    if (!launchWaterSolveKChunks()) {
        if (transientRun()) transientTerm(first, last);
        addNeighbourSum(first, last);
        const double r = KinenRelaxation;
        if (Fint(261) == 13) {
            for (int c = first; c <= last; ++c) {
                Cap[c] = Cap[c] / r;
                Csource[c] += (1.0 - r) * Ckinen[c] * Cap[c];
            }
            nestedBlockSources();
            MaxResidual[5] = 0.0;
            computeResidual(first, last);
        } else {
            MaxResidual[5] = 0.0;
            relaxAndComputeResidual(first, last, CellRelaxation{r, r, true, Ckinen, 1e300});
        }
    }
    correctionsBeforeSolve(m);
    wallStamp(22);
    solveEquation();
    wallStamp(23);
    if (Fint(261) == 3) nestedBlockAverage();
    cellReport(m);
    // The k floor (F 138) follows in epsilonEquation, in front of its
    // coefficients: nothing reads k in between.
    wallStamp(24);
}

void floorKinen(double floor) {
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = std::max(Ckinen[c], floor);
}

void epsilonEquation(int m) {
    const int first = CellFirst, last = CellLast;
    Equation = 6;
    Cf = Cepsilon;
    Cf_old = Cepsilon_old;
    Cf_old2 = Fint(208) > 0 ? Cepsilon_old : nullptr;

    const double kinenFloor = Freal(138);
    if (!launchWaterSolveEpsilonCoefficientChunks(kinenFloor)) {
        floorKinen(kinenFloor);
        serialCoefficients(first, last);
        faceCoefficients(FaceFirst, FaceLast);
    } else {
        faceCoefficientsChunked();
    }
    dischargeBoundary();
    sourcesAfterCoefficients(6, first, last);
    Cf = Cepsilon;

    if (!launchWaterSolveEpsilonChunks()) {
        if (transientRun()) transientTerm(first, last);
        addNeighbourSum(first, last);
        // Cells pinned by the wall laws keep their Cap and Csource.
        const double r = EpsilonRelaxation;
        MaxResidual[6] = 0.0;
        relaxAndComputeResidual(first, last, CellRelaxation{r, r, true, Cepsilon, PinnedCap});
    }
    correctionsBeforeSolve(m);
    if (Fint(186) == 1)
        cellLineSolve();
    else
        solveEquation();
    if (Fint(261) == 3) nestedBlockAverage();
    for (int c = 1; c <= NoCells; ++c) Cepsilon[c] = std::max(Cepsilon[c], EpsilonFloor);
    cellReport(m);
    wallStamp(25);
}

// Nested cells take the parent cell's flow fields.
void takeParentFields() {
    if (!Cparent) return;
    double* const fields[7] = {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon, Cpres, Cgamma};
    for (int c = 1; c <= NoCells; ++c) {
        const int p = Cparent[c];
        if (p < 1 || p > NoCells) continue;
        for (double* f : fields)
            if (f) f[c] = f[p];
    }
}

}  // namespace

void turbulenceStep(int m) {
    // Models without transported k and epsilon, and slide computations, keep
    // both fields and their last residuals.
    if ((TurbulenceModel >= 4 && TurbulenceModel <= 7) || SlideMode != 0) return;
    // Nothing to assemble before a grid and its arrays exist.
    if (!Cap || !Ckinen || !Cepsilon || !Cxvel || !Fcell1 || CellLast < CellFirst) return;
    // The velocities stay as they are through both equations: the epsilon
    // pass takes the k pass's strain terms.
    setProductionReuse(ProductionReuse::Keep, CellLast);
    kEquation(m);
    setProductionReuse(ProductionReuse::Reuse, CellLast);
    epsilonEquation(m);
    setProductionReuse(ProductionReuse::None, CellLast);
}

void constituentStep(int m) {
    (void)m;
    // The whole grid from here to the end of this WaterSolve call.
    CellFirst = 1;
    CellLast = NoCells;
    FaceFirst = 1;
    FaceLast = NoSurfaces;
    setChunkSizes();
    const int count = Fint(50);
    if (!Cap || !Cwq || !Fcell1 || NoCells < 1 || count < 1) return;
    if (NoInterfaceFaces > 0) takeParentFields();

    // One set of face coefficients for all constituents.
    Equation = 8;
    eddyViscosity(1, NoCells);
    clearNeighbourCoefficients(1, NoCells);
    // The second-neighbour coefficients too, whatever K 6 of equation 8 says:
    // a constituent whose own K 6 is 1 adds them to its Cap, and the
    // coefficients of the last equation must not leak into it.
    clearSecondNeighbourCoefficients(1, NoCells);
    faceFluxes(1, NoSurfaces);
    faceCoefficients(1, NoSurfaces);

    const bool transient = transientRun();
    const double dt = Freal(17);
    for (int k = 0; k < count; ++k) {
        if (!Cwq[k]) continue;
        Equation = 8 + k;
        for (int c = 1; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
        addNeighbourSum(1, NoCells);
        if (NoInterfaceFaces > 0) nestedInterfaceCoupling();
        upper::waterQualitySources();
        if (transient && Ccomp && Ccomp[k]) {
            Cf_old = Ccomp[k];
            for (int c = 1; c <= NoCells; ++c) {
                const double a = 1000.0 * Cvol[c] / dt;
                Cap[c] += a;
                Csource[c] += a * Ccomp[k][c];
            }
        }
        Cf = Cwq[k];
        solveEquation();
        solveEquation();
    }
}
