#include "core/run/water_flow_runs.h"

#include "core/flow/flow_drivers.h"
#include "core/run/computation_guard.h"
#include "core/run/run_letters.h"
#include "core/model/exit_status.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/morphology/utsc.h"

namespace {

// A run must not start beside a driver that runs outside the guard either.
int startGuarded(ComputationBody body) {
    if (RunState.load() != 0) {
        StatusText.set("Another computation is running ");
        return 0;
    }
    return startComputation(body);
}

void waterFlowBody() { waterFlowThread(nullptr); }

void sedimentBody() { sedimentThread(nullptr); }

}  // namespace

int startWaterFlowThread() { return startGuarded(waterFlowBody); }

int startSedimentThread() { return startGuarded(sedimentBody); }

void waterFlowThread(void* arg) {
    (void)arg;
    if (timeSeriesFailed()) return;
    if (Fint(37) != 0)
        fatalLog(InputErrorExit,
                 "Error in control file: Remove the F 37 data set when computing the water flow only\n");
    RunState = 1;
    // F 68 = 3 runs no driver here, as F 68 = 2 does.
    int result = 0;
    if (Fint(170) > 0)
        result = watersolve_fast();
    else if (Fint(68) == 0 && Fint(152) == 0)
        result = WaterSolve();
    else if (Fint(152) > 0)
        result = WaterSolveMultiLevel();
    else if (Fint(68) == 1)
        result = WaterSolveHystat();
    RunState = 0;
    // The window's run leaves the program open; the status says why nothing was computed.
    if (result == FlowNoGrid) StatusText.set(" Error: no grid in memory, the water flow is not computed ");
}

void sedimentThread(void* arg) {
    (void)arg;
    if (SedimentRunActive.load() == 1) return;
    if (timeSeriesFailed()) return;
    SedimentRunActive = 1;
    RunState = 2;
    morphology_tsc();
    SedimentRunActive = 0;
    RunState = 0;
}
