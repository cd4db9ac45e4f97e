// The flow driver of F 328 1: the outer and inner iterations of the main flow
// loop around the self-contained equation routines (momentum, pressure
// correction, k and epsilon), the convergence monitor after every inner
// iteration, and the F 224 rule for the surface updates between outer
// iterations.
#include "core/flow/bugtrap.h"
#include "core/flow/convergence_monitor.h"
#include "core/flow/discharge_bc.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/flow_init.h"
#include "core/flow/flow_run.h"
#include "core/flow/limiters.h"
#include "core/flow/momentum_equations.h"
#include "core/flow/pressure_correction.h"
#include "core/flow/turbulence_equations.h"
#include "core/flow/water_solve_support.h"
#include "core/grid/bed_cells.h"
#include "core/grid/grid_checks.h"
#include "core/grid/metric.h"
#include "core/grid/ranges.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/multigrid.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "core/results/timeo_file.h"
#include "core/flow/surface_verdict.h"
#include "core/surface/surface_update.h"

#include <omp.h>

namespace {

// k and epsilon by the turbulence model (F 24): one-equation closures derive
// epsilon from k, the constant-viscosity models (4..7) solve neither.
void turbulenceByModel() {
    const int model = TurbulenceModel;
    if (model >= 4 && model <= 7) return;
    turbulenceEquation(5);
    if (model >= 18 && model <= 20)
        epsilonFromK();
    else
        turbulenceEquation(6);
}

// Everything a flushing restart or a halving may have changed goes back to
// the values read before the next run.
void restoreRunSettings() {
    endOfRunRestore();
    if (Fint(219) > 0) restoreFlushedSettings();
}

void (*NewObserver)() = nullptr;

}  // namespace

void setWaterSolveNewObserver(void (*observer)()) { NewObserver = observer; }

int WaterSolveNew() {
    if (NewObserver) {
        NewObserver();
        return 0;
    }
    if (!flowGridInMemory()) {
        logPrintf("Error: no grid in memory, the water flow is not computed\n");
        FlowRunning = 0;
        return FlowNoGrid;
    }
    // Set-up.
    double* const entryCf = Cf;
    double* const entryCfOld = Cf_old;
    DefMaxCell = 0;
    Cont = 0;
    RunFlushings = 0;
    resetRelaxationWarnings();
    checkFlowRunOptions();

    const bool sedimentStep = Fint(37) > 0;
    metric();
    BedMake();
    initFlow();
    if (!sedimentStep) setActiveRange();
    if (FlowInitialized == 0) {
        faceFluxes(FaceFirst, FaceLast);
        clearRunStatistics();
    }
    FlowInitialized = 1;
    if (Cwet && stimet < 1e-8) {
        for (int c = CellFirst; c <= CellLast; ++c) {
            Cwet[c] = 0;
            if (Cwaterfrac) Cwaterfrac[c] = 0;
        }
    }
    if (NoTimeoPeriods > 0 && !sedimentStep) emptyTimeo();

    int outerCount = Kint(1, 1);
    if (Fint(152) > 0)
        outerCount = 300;
    else if (sedimentStep)
        outerCount = 1;
    const bool transient = Freal(17) > 1e-8;
    if (!sedimentStep && transient) stimet = 0;
    // A steady run of its own that uses up its outer iterations is not converged.
    FlowRunScope run(!sedimentStep, !transient);
    run.watchSurface(SurfaceSchedule::NewDriver);
    if (Fint(168) > 0 && BlockTable[NoBlocks].kind == 0) buildMultigridLevels();
    if (!sedimentStep) WallStart[0] = omp_get_wtime();

    const int lastInner = Fint(33, 2);
    for (int j = 1; j <= outerCount; ++j) {
        if (!sedimentStep && Fint(152) == 0) Iter = j;
        run.startOuterIteration(j == outerCount);
        setRelaxationFromK3();
        setChunkSizes();
        if (!sedimentStep) setReportSwitch(HundredsWithJ::Ignore);
        if (transient) keepTimeStepFields();
        if (NoTimeoPeriods > 0 && !sedimentStep && stimet >= TimeoRecords[0].starttime &&
            (isMultiple(Iter.load(), Fint(53, 4)) || Iter.load() == 2))
            writeTimeo();

        double iterRes = 1e4;
        int innerMade = 0;
        bool surfaceMadeInStep = false;
        for (int i = 1; i <= lastInner; ++i) {
            innerMade = i;
            ActivityText.format(" MB-Flow new %d     ", i);
            wallStamp(1);
            setChunkSizes();
            if (SurfaceUpdated.load() == 1) {
                Equation = 1;
                SurfaceUpdated = 0;
                metric();
                initFlow();
                dischargeBoundary();
                faceFluxes(FaceFirst, FaceLast);
            }
            if (Fint(236, 1) > 1 && (i > 1 || Iter.load() == 1)) slideWaterFraction();
            if (Fletter(1) == 'A') checkGrid();

            wallStamp(2);
            momentumEquations(i);
            WallStart[9] = omp_get_wtime();
            Cf = entryCf;
            Cf_old = entryCfOld;
            pressureCorrection(i);
            wallStamp(17);
            turbulenceByModel();
            wallStamp(25);

            int equation = 0;
            iterRes = largestResidual(equation);
            Cf = entryCf;
            Cf_old = entryCfOld;

            if (i == lastInner) countDefectCellShape();
            if (bugtrapTrekantDue(i)) bugtrapTrekant(DefMaxCell, i);

            if (watersolver(i) == 1) return 0;
            noteStepResidual(iterRes, equation);

            if (pressureRuleUpdateNow(iterRes, surfaceMadeInStep)) watchedSurfaceUpdate(iterRes, [] { surface(); });
            if (transient && iterRes < Freal(54) && Fint(308) == 0) break;
        }

        // Outer-step tail; the periodic writes keep the reason text they find.
        // A sediment step's files are the sediment run's to write, after its bed change.
        if (Fint(37) == 0 &&
            ((Pint(10) != 0 && isMultiple(Iter.load() + 1, Pint(10))) || (Pint(15) != 0 && Iter.load() > Pint(15))))
            writeOutputFiles();
        addRunStatistics(iterRes, innerMade);
        if (Fint(143) > 0) f143Sums();
        surfaceUpdates(iterRes, SurfaceRule::NewDriver);
        if (userStopEndsRun(run)) {
            restoreRunSettings();
            return 0;
        }
        if (run.waitsInVain()) break;
    }

    // End of the run: the outer iterations are used up.
    if (Fint(308) > 0) {
        if (Fint(316) == 8) clipPressure();
        if (!sedimentStep) {
            writeOutputFiles();
            restoreRunSettings();  // halved factors and toggled settings must not reach the next run
            return 0;
        }
    }
    restoreRunSettings();
    return 0;
}
