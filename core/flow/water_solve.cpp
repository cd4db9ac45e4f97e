// The main flow loop: set-up, outer iterations (steady iterations or time
// steps), the frame of the inner pressure-velocity iterations, the output
// schedule and the free-surface updates between outer iterations.
#include "core/flow/bugtrap.h"
#include "core/flow/convergence_monitor.h"
#include "core/flow/discharge_areas.h"
#include "core/flow/discharge_bc.h"
#include "core/flow/discharge_groups.h"
#include "core/flow/face_coefficients.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/flow_init.h"
#include "core/flow/flow_phases.h"
#include "core/flow/flow_run.h"
#include "core/flow/limiters.h"
#include "core/flow/pressure_group_sources.h"
#include "core/flow/stratification.h"
#include "core/flow/surface_verdict.h"
#include "core/flow/turbulence_sources.h"
#include "core/flow/velocity_step.h"
#include "core/flow/water_balance.h"
#include "core/flow/water_solve_support.h"
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/modify_grid.h"
#include "core/grid/ranges.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/line_solvers.h"
#include "core/linsolve/multigrid.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/flow_services.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/upward_calls.h"
#include "core/results/output_files.h"
#include "core/results/output_support.h"
#include "core/results/restart_files.h"
#include "core/results/timeo_file.h"
#include "core/surface/reference_level.h"
#include "core/surface/surface_update.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <omp.h>

namespace {

bool isTopCell(int c) { return Ccellt[c] == 0; }

// Set-up step 13: the pressure of the water column above each cell centre.
void columnPressure() {
    if (!Ccellt || !Ccellb || !Ckdist || !Cpres) return;
    for (int c = 1; c <= NoCells; ++c) {
        if (!isTopCell(c)) continue;
        double d = 0;
        for (int cc = c, guard = 0; cc > 0 && cc <= NoCells && guard <= NoCells; cc = Ccellb[cc], ++guard) {
            d += Ckdist[cc];
            Cpres[cc] = 9810.0 * d;
            d += Ckdist[cc];
        }
    }
}

double iterationResidual() {
    double largest = 0;
    for (int k = 1; k <= 6; ++k) {
        if (MaxResidual[k] < 1e-90) MaxResidual[k] = 0;
        if (MaxResidual[k] > largest) largest = MaxResidual[k];
    }
    return largest;
}

void (*WaterSolveObserver)() = nullptr;
void (*OuterStepObserver)() = nullptr;

// The subsystems below reach these flow operations through the model;
// installed whenever the flow driver is linked.
const bool flowServicesInstalled =
    (installFlowServices({defaultDischargeGroups, setDischargeAreas, renewDischargeGroups, faceFluxes, clipPressure,
                          faceCoefficients}),
     true);

}  // namespace

void setWaterSolveObserver(void (*observer)()) { WaterSolveObserver = observer; }
void setOuterStepObserver(void (*observer)()) { OuterStepObserver = observer; }

bool flowGridInMemory() { return NoCells > 0 && Cxvel && Cyvel && Czvel && Cpres && Cap; }

int WaterSolve() {
    if (WaterSolveObserver) {
        WaterSolveObserver();
        return 0;
    }
    // Without cells there is nothing to iterate; the phases would read arrays that do not exist.
    if (!flowGridInMemory()) {
        logPrintf("Error: no grid in memory, the water flow is not computed\n");
        FlowRunning = 0;
        return FlowNoGrid;
    }
    // Set-up.
    DefMaxCell = 0;
    Cont = 0;
    RunFlushings = 0;
    resetRelaxationWarnings();
    double* const entryCf = Cf;
    double* const entryCfOld = Cf_old;
    double* const entryU = Cxvel;
    double* const entryV = Cyvel;
    double* const entryW = Czvel;
    const int lastInner = Fint(33, 2);
    int innerCount = lastInner;
    if (Iter.load() == 1 && Fint(489) > 0 && SlideMode == 0 && Fint(489) > innerCount) innerCount = Fint(489);

    checkFlowRunOptions();

    metric();
    const int f36 = Fint(36);
    // A grid that came without bed cells gets them before the flow starts,
    // whatever the surface and vegetation options (a rigid lid needs them too).
    if (NoBedCells == 0 && (Fint(37) == 0 || Iter.load() == 0)) BedMake();
    initFlow();
    reserveProductionCache(std::max(MaxCeller, NoCells));
    reserveBlockCorrectionLines();
    if (Fint(37) == 0) setActiveRange();
    // A run that read no result starts from still water.
    const bool fromRest = FlowInitialized == 0;
    if (FlowInitialized == 0) {
        faceFluxes(FaceFirst, FaceLast);
        clearRunStatistics();
    }
    FlowInitialized = 1;
    if (f36 > 0 && Fint(91, 2) == 0 && Gint(6, 3) > 0) locateReferenceCell();
    if (Cwet && stimet < 1e-9) {
        for (int c = CellFirst; c <= CellLast; ++c) {
            Cwet[c] = 0;
            if (Cwaterfrac) Cwaterfrac[c] = 0;
        }
    }
    if (Fint(71) > 0 && Cconc && Cconc[0]) {
        for (int c = CellFirst; c <= CellLast; ++c) {
            double sum = 0;
            for (int f = 1; f <= nfractions; ++f)
                if (Cconc[f]) sum += Cconc[f][c];
            Cconc[0][c] = sum;
        }
    }
    if (NoTimeoPeriods > 0 && Fint(37) == 0) emptyTimeo();
    if (Fint(545) == 1 && Fint(181) > 0) columnPressure();
    if (Fint(540) >= 2 || (Fint(540) == 1 && Iter.load() == 1)) hydrostaticPressure();

    int outerCount = Kint(1, 1);
    if (Fint(152) > 0)
        outerCount = 300;
    else if (Fint(37) > 0)
        outerCount = 1;
    if (Fint(37) == 0 && Freal(17) > 1e-8) stimet = 0;
    if (Fint(168) > 0 && NoBlocks >= 0 && BlockTable[NoBlocks].kind == 0) buildMultigridLevels();
    if (Fint(37) == 0) WallStart[0] = omp_get_wtime();

    const bool transient = Freal(17) > 1e-8;
    // A run of its own is judged at its end (a steady one that stops at its
    // K 1 limit is not converged; the output schedule's writes are all it
    // leaves); one step of the sediment run or of the multi-level driver
    // belongs to its caller.
    FlowRunScope run(Fint(37) == 0 && Fint(152) == 0, !transient);
    run.watchSurface(SurfaceSchedule::MainLoop);
    // A transient run logs its water balance step by step; a sediment run's
    // step from the levels its flow starts on (the bed change before moved them).
    const bool balance = transient && Fint(152) == 0;
    if (balance) Fint(37) == 0 ? startWaterBalance() : startStepWaterBalance();
    if (Fint(37) == 0 && Fint(152) == 0) resetLevelOutletNote();
    for (int n = 1; n <= outerCount; ++n) {
        if (Fint(37) == 0 && Fint(152) == 0) Iter = n;
        // A steady run's time stands still, so the F 335 end is known here.
        run.startOuterIteration(n == outerCount || stimet > Freal(335));
        // A group whose water has no wet face stops the step before it computes.
        if (transient && dryDischargeGroupStop()) {
            endOfRunRestore();
            return 0;
        }
        setRelaxationFromK3();
        setChunkSizes();
        if (Fint(37) == 0) setReportSwitch();
        if (Freal(17) > 1e-8) keepTimeStepFields();
        if (NoTimeoPeriods > 0 && Fint(37) == 0 && stimet >= TimeoRecords[0].starttime &&
            (isMultiple(Iter.load(), Fint(53, 4)) || Iter.load() == 2))
            writeTimeo();
        if (Fint(289, 1) == 5 && Fint(37) == 0) {
            if (Fint(262, 1) == 2) upper::groundwater();
            upper::ComputeSlideLocation();
            if (Fint(336) == 1) setRangeTimeStep();
        }

        double iterRes = 10000;
        int innerMade = 0;
        bool surfaceMadeInStep = false;
        for (int m = 1; m <= innerCount; ++m) {
            innerMade = m;
            ActivityText.format(" MB-Flow %d %d           ", SlideMode, m);
            wallStamp(1);
            setChunkSizes();  // the active range may have changed inside the outer iteration
            if (SurfaceUpdated.load() == 1) {
                Equation = 1;
                SurfaceUpdated = 0;
                metric();
                initFlow();
                dischargeBoundary();
                faceFluxes(FaceFirst, FaceLast);
            }
            if (SlideMode == 1 && Fint(236, 1) > 1 && (m > 1 || Iter.load() == 1)) slideWaterFraction();
            if (Fint(71) > 0) {
                DampingExponent = Freal(82, 1);
                DampingCoefficient = Freal(82, 2);
            }
            velocityStep(m);
            if (Fint(171) != 4 && Fint(171) != 5) {
                // The velocity step leaves Cf on its last component; the
                // correction is solved into the field Cf named on entry.
                Cf = entryCf;
                Cf_old = entryCfOld;
                if (pressureCorrectionStep(m) == 1) return 0;
            }
            if (!(TurbulenceModel >= 4 && TurbulenceModel <= 7) && SlideMode == 0) turbulenceStep(m);
            if (Fint(50) > 0) constituentStep(m);
            if (Fint(37) == 0 && Pint(9) != 0 && m == lastInner && isMultiple(Iter.load(), Pint(9))) writeCompres();

            iterRes = iterationResidual();
            Cf = entryCf;
            Cf_old = entryCfOld;
            Cxvel = entryU;
            Cyvel = entryV;
            Czvel = entryW;

            if (m == lastInner) countDefectCellShape();
            if (bugtrapTrekantDue(m)) bugtrapTrekant(DefMaxCell, m);
            if (Fint(395, 1) > 0 && iterRes > Freal(395, 2) && m > 10) ModifyGrid();

            const int flushings = RunFlushings;
            if (watersolver(m) == 1) return 0;
            noteStepResidual(iterRes, ResMaxEquation);
            // The monitor's new grid (a flushing restart) may have left an
            // inflow without a wet face: the step stops before its surface
            // update stores water that no inflow brought.
            if (balance && RunFlushings != flushings && dryInflowStopsStep(fromRest, false, run.owner())) {
                run.stoppedOnError();
                endOfRunRestore();
                return 0;
            }

            if (pressureRuleUpdateNow(iterRes, surfaceMadeInStep)) watchedSurfaceUpdate(iterRes, [] { surface(); });
            if (transient && iterRes < Freal(54) && Fint(308) == 0) break;
        }

        // Outer-step tail.
        // A sediment step's files are the sediment run's to write, after its bed change.
        if (SlideMode == 0 && Fint(37) == 0) {
            const bool due = Pint(10) != 0 ? isMultiple(Iter.load() + 1, Pint(10)) : (Pint(15) != 0 && Iter.load() > Pint(15));
            if (due) writeOutputFiles();
        }
        wallStamp(26);
        addRunStatistics(iterRes, innerMade);
        if (Fint(143) > 0) f143Sums();
        for (int s = 27; s <= 30; ++s) wallStamp(s);
        if (SlideMode == 0) WallStart[28] = WallStart[29] = WallStart[30] = WallStart[27];
        if (balance) keepHeldOutletOutflow();
        surfaceUpdates(iterRes, SurfaceRule::MainLoop);
        if (balance) {
            // The step's update may have dried the inflow's columns: its
            // balance would book no inflow while the levels store water.
            if (dryInflowStopsStep(fromRest, true, run.owner()) || dryDischargeGroupStop()) {
                run.stoppedOnError();
                endOfRunRestore();
                return 0;
            }
            logStepWaterBalance();
        }
        wallStamp(31);
        if (OuterStepObserver) OuterStepObserver();
        if (userStopEndsRun(run)) {
            endOfRunRestore();
            return 0;
        }
        if (run.waitsInVain()) break;
        if (stimet > Freal(335)) break;
    }

    // End of run. The monitor returned above when the solution converged.
    if (Fint(308) > 0) {
        if (Fint(316) == 8) clipPressure();
        if (Fint(37) == 0) {
            writeOutputFiles();
            endOfRunRestore();  // halved factors and a toggled F 113 must not reach the next run
            return 0;
        }
    }
    endOfRunRestore();
    wallStamp(32);
    return 0;
}
