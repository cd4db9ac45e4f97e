// The constituent runs. Both assemble Cap from the face coefficients of
// equation 8, which serve every constituent, add the storage term of a
// transient run and the sources of waterQualitySources, and solve twice.
// They differ on purpose: the run of letter C closes the water surface to
// exchange (Cat 0 at surface cells), leaves out Catt, Cabb and the
// non-conformal lists, and couples nested blocks after the sources; the solve
// of the hydrostatic driver takes the full neighbour sum and couples first.
#include "core/sediment/components.h"

#include "core/sediment/water_quality_sources.h"

#include "core/flow/eddy_viscosity.h"
#include "core/flow/face_coefficients.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/flow_init.h"
#include "core/flow/flow_sources.h"
#include "core/flow/turbulence_equations.h"
#include "core/flow/water_solve_support.h"
#include "core/grid/ranges.h"
#include "core/input/timei.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/point_solvers.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

namespace {

void (*Observer)() = nullptr;

bool transientCase() { return Freal(17) > 1e-8; }

bool gridReady() {
    return NoCells > 0 && Cap && Csource && Cae && Caw && Can && Cas && Cat && Cab && Cvol && Fcell1 && Ccellt;
}

bool secondNeighbours(int eq) { return equationScheme(eq) == 1 && Caee && Caww && Cann && Cass && Catt && Cabb; }

// Face coefficients of equation 8 for every constituent; no coefficient of
// an earlier equation may stay behind where the faces write none.
void constituentCoefficients() {
    clearNeighbourCoefficients(1, NoCells);
    clearSecondNeighbourCoefficients(1, NoCells);
    faceCoefficients(FaceFirst, FaceLast);
}

void solveTwice(double* field) {
    Cf = field;
    solveEquation();
    solveEquation();
}

}  // namespace

void setComputeComponentsObserver(void (*observer)()) { Observer = observer; }

int computeComponents() {
    if (Observer) {
        Observer();
        return 0;
    }
    logPrintf("Started components\n");
    if (!gridReady()) {
        logPrintf("Error: no grid in memory, the water-quality constituents are not computed\n");
        return ComponentsNoGrid;
    }
    checkWaterQualityRecords();
    // A grid read without a flow run has no range yet.
    if (CellLast < CellFirst || CellLast < 1 || CellLast > NoCells || FaceLast < 1 || FaceLast > NoSurfaces)
        setActiveRange();

    startFlowFields();

    Equation = 8;
    eddyViscosity(CellFirst, CellLast);
    stimet = 0.0;
    constituentCoefficients();
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellt[c] == 0) Cat[c] = 0.0;

    const bool transient = transientCase();
    const double dt = Freal(17);
    const int count = Cwq ? Fint(50) : 0;
    if (transient)
        for (int m = 0; m < count; ++m)
            if (Cwq[m])
                for (int c = 1; c <= NoCells; ++c) Cwq[m][c] = 0.0;
    if (NoInterfaceFaces > 0) nestedInterfaceCoupling();
    if (transient && NoTimeoPeriods > 0) emptyTimeo();

    const int steps = transient ? Kint(1, 1) : 1;
    const int inner = Fint(33, 2);
    for (int s = 0; s < steps; ++s) {
        if (transient) {
            for (int m = 0; m < count; ++m)
                if (Cwq[m] && Ccomp && Ccomp[m])
                    for (int c = 1; c <= NoCells; ++c) Ccomp[m][c] = Cwq[m][c];
            stimet += dt;
        }
        for (int i = 0; i < inner; ++i)
            for (int m = 0; m < count; ++m) {
                if (!Cwq[m]) continue;
                StatusText.format("Loop0 %d %d %d", s, i, m);
                Equation = 8 + m;
                const bool second = secondNeighbours(Equation);
                const double* old = transient && Ccomp ? Ccomp[m] : nullptr;
                for (int c = 1; c <= NoCells; ++c) {
                    double a = Cae[c] + Caw[c] + Cat[c] + Cab[c] + Cas[c] + Can[c];
                    if (second) a += Caee[c] + Cann[c] + Cass[c] + Caww[c];
                    if (transient) a += Cvol[c] * 1000.0 / dt;
                    Cap[c] = a;
                }
                if (transient) {
                    for (int c = 1; c <= NoCells; ++c) Csource[c] = old ? Cvol[c] * 1000.0 * old[c] / dt : 0.0;
                } else {
                    for (int c = CellFirst; c <= CellLast; ++c) Csource[c] = 0.0;
                }
                waterQualitySources();
                if (NoInterfaceFaces > 0) nestedInterfaceCoupling();
                double* const before = Cf;
                solveTwice(Cwq[m]);
                Cf = before;
            }
    }
    return 0;
}

void solveComponents() {
    if (!QRecordsChecked) checkWaterQualityRecords();
    if (!gridReady() || !Cwq) return;
    Equation = 8;
    eddyViscosity(CellFirst, CellLast);
    faceFluxes(FaceFirst, FaceLast);
    constituentCoefficients();

    const bool transient = transientCase();
    const double dt = Freal(17);
    for (int m = 0; m < Fint(50); ++m) {
        if (!Cwq[m]) continue;
        Equation = 8 + m;
        for (int c = CellFirst; c <= CellLast; ++c) Csource[c] = Cap[c] = 0.0;
        // The neighbour sum of the flow loop: second neighbours and their
        // non-conformal lists when K 6 of this constituent is 1.
        addNeighbourSum(CellFirst, CellLast);
        if (transient && Ccomp && Ccomp[m]) {
            Cf_old = Ccomp[m];
            for (int c = CellFirst; c <= CellLast; ++c) {
                const double a = Cvol[c] * 1000.0 / dt;
                Cap[c] += a;
                Csource[c] += a * Ccomp[m][c];
            }
        }
        if (NoInterfaceFaces > 0) nestedInterfaceCoupling();
        waterQualitySources();
        solveTwice(Cwq[m]);
    }
}

void startComponents() {
    if (TimeiRead.load() == 1) return;
    if (transientCase() && readTimei() > 0) return;
    TimeiRead = 1;
    computeComponents();
    TimeiRead = 0;
}
