// The k and epsilon equations of WaterSolveNew and the hydrostatic and 2D
// drivers, and epsilon from k for the one-equation closures.
#include "core/flow/turbulence_equations.h"

#include "core/flow/assembly_bodies.h"
#include "core/flow/coefficient_treatments.h"
#include "core/flow/discharge_bc.h"
#include "core/flow/eddy_viscosity.h"
#include "core/flow/face_coefficients.h"
#include "core/flow/flow_sources.h"
#include "core/flow/nested_blocks.h"
#include "core/flow/stratification.h"
#include "core/flow/turbulence_sources.h"
#include "core/flow/wall_laws.h"
#include "core/flow/water_solve_support.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/multigrid.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/residuals.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

// Epsilon stamps at 9 + 18 .. 9 + 24.
static_assert(WallStampSlots > 9 + 24, "the epsilon stamps need slots up to 33");

// Requires the arrays as well as scheme 1: if one of the six is not allocated, the callers fall
// back to the six nearest neighbours instead of reading through a null pointer.
bool secondOrder(int eq) { return equationScheme(eq) == 1 && Caww && Caee && Cass && Cann && Catt && Cabb; }

// A cell without a list has a null row; it is skipped before its count is read.
void addList(int c, const int* count, double** a) {
    if (!count || !a || !a[c]) return;
    for (int k = 0; k < count[c]; ++k) Cap[c] += a[c][k];
}

}  // namespace

void clearEntryZero() {
    if (Cidist) Cidist[0] = 0.0;
    if (Cjdist) Cjdist[0] = 0.0;
    if (Fflux) Fflux[0] = 0.0;
}

// Adds to Cap and does not assign it, because the sink terms are already there. It must therefore
// run once per assembly and before Cap is divided by the relaxation factor; constituentStep resets
// Cap to 0 before each constituent for the same reason.
void addNeighbourSum(int first, int last) {
    for (int c = first; c <= last; ++c) Cap[c] += Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c];
    const bool second = secondOrder(Equation);
    if (second)
        for (int c = first; c <= last; ++c) Cap[c] += Cann[c] + Cass[c] + Caee[c] + Caww[c] + Catt[c] + Cabb[c];
    if (Fint(137) <= 0) return;
    for (int c = first; c <= last; ++c) {
        addList(c, CnoEast, CaEast);
        addList(c, CnoWest, CaWest);
        addList(c, CnoNorth, CaNorth);
        addList(c, CnoSouth, CaSouth);
        if (second) {
            addList(c, CnoEast, CaaEast);
            addList(c, CnoWest, CaaWest);
            addList(c, CnoNorth, CaaNorth);
            addList(c, CnoSouth, CaaSouth);
        }
    }
}

void addDamping(int first, int last) {
    if (Fint(96) != 1 || !Cdamp) return;
    // Cap grows with no matching Csource, so this acts as a sink that pulls the solved value of
    // the cell towards zero.
    for (int c = first; c <= last; ++c)
        if (Cdamp[c] == 1) Cap[c] += 1000.0 * Cvol[c];
}

void clearNeighbourCoefficients(int first, int last) {
    for (int c = first; c <= last; ++c) Cae[c] = Caw[c] = Can[c] = Cas[c] = Cat[c] = Cab[c] = 0.0;
    if (secondOrder(Equation)) clearSecondNeighbourCoefficients(first, last);
}

void clearSecondNeighbourCoefficients(int first, int last) {
    if (!(Caww && Caee && Cass && Cann && Catt && Cabb)) return;
    for (int c = first; c <= last; ++c) Caee[c] = Caww[c] = Cann[c] = Cass[c] = Catt[c] = Cabb[c] = 0.0;
}

void turbulenceEquation(int eq) {
    if (eq != 5 && eq != 6) return;
    // Nothing to assemble before a grid and its arrays exist.
    if (!Cap || !Ckinen || !Cepsilon || !Fcell1 || CellLast < CellFirst) return;
    // Offsets the timing stamps: k uses slots 18 to 24 and epsilon 27 to 33, which is the range
    // the static_assert above protects.
    const int base = eq == 5 ? 0 : 9;
    const int first = CellFirst, last = CellLast;
    if (Fint(71) > 0) {
        DampingExponent = Freal(82, 3);
        DampingCoefficient = Freal(82, 4);
    }
    // Shared state that secondOrder and turbulenceSources read to pick their branch, so it has to
    // be set before any coefficient is formed.
    Equation = eq;
    // The K 3 value as read; only a 0 is replaced, as it would divide by zero.
    const double r = relaxationFromK3(eq);
    double* const field = eq == 5 ? Ckinen : Cepsilon;
    double* const old = eq == 5 ? Ckinen_old : Cepsilon_old;
    Cf_old = old;
    Cf_old2 = Fint(208) > 0 ? old : nullptr;
    wallStamp(base + 18);
    Cxvel[0] = Cyvel[0] = Czvel[0] = 0.0;

    // A launcher that returns false has left the work to the serial branch. There the order
    // matters: turbulenceSources multiplies by the Cgamma that eddyViscosity sets, and wallLaws
    // then replaces the terms of cells next to walls. When the chunks did run, only the face
    // coefficients remain to be done here.
    if (!launchTurbulenceCoefficientChunks()) {
        eddyViscosity(first, last);
        clearNeighbourCoefficients(first, last);
        turbulenceSources(first, last);
        prepareWallLaws();
        wallLaws(first, last);
        clearEntryZero();
        faceCoefficients(FaceFirst, FaceLast);
    } else {
        clearEntryZero();
        if (g50Serial(1))
            checkedCoefficients(FaceFirst, FaceLast);
        else
            faceCoefficientsChunked();
    }
    wallStamp(base + 19);
    dischargeBoundary();
    wallStamp(base + 20);
    if (Fint(115) > 0) vegetationParameters();
    if (NoInterfaceFaces > 0) nestedInterfaceCoupling();
    addDamping(first, last);
    if (Freal(52) > 1e-10) windStress(eq);
    wallStamp(base + 21);
    Cf = field;

    if (!launchTurbulenceEquationChunks(r)) {
        if (Freal(17) > 1e-8) transientTerm(first, last);
        addNeighbourSum(first, last);
        for (int c = first; c <= last; ++c) {
            // Cap is divided first because the next line needs the relaxed value. With r = 0.5,
            // Cap = 10 and a field of 2, Cap becomes 20 and Csource gains 0.5 * 2 * 20 = 20. Both
            // sides of the balance grow by 20 at the present value, so relaxation slows the change
            // without moving the converged solution.
            Cap[c] = Cap[c] / r;
            Csource[c] += (1.0 - r) * field[c] * Cap[c];
        }
        MaxResidual[eq] = 0.0;
        computeResidual(first, last);
    }
    // Only the multigrid correction acts here; no block correction.
    if (Kint(5, eq) == 10 && Fint(168) > 0) multigridCorrection();
    wallStamp(base + 22);
    solveEquation();
    wallStamp(base + 23);
    if (Fint(261) == 3) nestedBlockAverage();
    if (eq == 5) {
        // Applied after the solver and the nested averaging, so neither can leave k below the
        // floor when the epsilon call divides by it.
        const double floor = Freal(138);
        for (int c = first; c <= last; ++c) Ckinen[c] = std::max(Ckinen[c], floor);
    }
    wallStamp(base + 24);
}

void epsilonFromK() {
    const int model = TurbulenceModel;
    const double* depth = model == 19 ? Bturbdepth : model == 20 ? Bdepth : nullptr;
    const bool usable = (model == 18 && Cgamma) || ((model == 19 || model == 20) && depth && Cbedcell);
    if (!usable) fatalLog(-8, "Error in combination of F 24 and F 328 in control file\n\n");
    if (!Ckinen || !Cepsilon) return;
    const double factor = Freal(527);
    for (int c = CellFirst; c <= CellLast; ++c) {
        // For F 24 19 and 20, k = 0.04 with F 527 = 0.5 and a depth of 2 gives 0.008 * 0.5 / 2 =
        // 0.002. A negative k counts as 0 there, since its power 1.5 would be NaN; F 24 18 squares
        // k and needs no such limit.
        const double k = Ckinen[c];
        if (model == 18) {
            Cepsilon[c] = k * k * factor / (Cgamma[c] + 1e-20);
            continue;
        }
        // A cell outside every column keeps its epsilon.
        const int b = Cbedcell[c];
        if (b < 1 || b > NoBedCells) continue;
        Cepsilon[c] = std::pow(std::max(k, 0.0), 1.5) * factor / (depth[b] + 1e-20);
    }
}
