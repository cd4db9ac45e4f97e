// The end-of-run judgement of the flow drivers: what a run that stopped
// without a verdict of the convergence tests records, and the log line of a
// steady run that stopped short of convergence.
#include "core/flow/flow_run.h"

#include "core/flow/convergence_monitor.h"
#include "core/flow/residual_hold.h"
#include "core/flow/surface_verdict.h"
#include "core/linsolve/residuals.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/results/output_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {
// Flow runs open on this thread: only the outermost one judges.
thread_local int OpenRuns = 0;
}  // namespace

FlowRunScope::FlowRunScope(bool ownRun, bool steady) : owner_(ownRun && OpenRuns == 0), steady_(steady) {
    ++OpenRuns;
    if (owner_) {
        recordFlowOutcome(FlowOutcome::Running);
        resetResidualHold();
        clearResidualPlaces();
        keepResidualPlaces(false);
    }
}

FlowRunScope::~FlowRunScope() {
    --OpenRuns;
    if (owner_) keepResidualPlaces(false);
    // Ended here whatever the verdict; the not-converged line below still
    // reads what the watch saw.
    struct EndWatch {
        bool on;
        ~EndWatch() {
            if (on) endSurfaceWatch();
        }
    } endWatch{watching_};
    if (!owner_ || lastFlowOutcome() != FlowOutcome::Running) return;
    // Left by a fatal error that the windows unwind: the error's own log
    // line says why the run stopped.
    if (std::uncaught_exceptions() > 0) {
        recordFlowOutcome(FlowOutcome::StoppedOnError);
        return;
    }
    if (!steady_) {
        recordFlowOutcome(FlowOutcome::Completed);
        return;
    }
    if (watching_) logRepeatedSurfaceLines();
    const int iterations = figuresSet_ ? iterations_ : Iter.load();
    const double residual = figuresSet_ ? residual_ : ResMax;
    const int equation = figuresSet_ ? equation_ : ResMaxEquation;
    char text[1400];
    const bool surfaceLine = watching_ && surfaceNotSettledLine(iterations, residual, equation, text, sizeof text);
    if (!surfaceLine)
        std::snprintf(text, sizeof text, "Solution not converged after %d iterations, largest residual %e for equation %d",
                      iterations, residual, equation);
    logPrintf("%s\n", text);
    // Where the flow itself stayed above the criterion: the place that holds it.
    char place[1024];
    if (!(residual < ConvergedResMax) && residualHoldLine(equation, ConvergedResMax, watching_, place, sizeof place))
        logPrintf("%s\n", place);
    // A line that names the flow alone: where its surface stands.
    if (watching_ && !surfaceLine && surfaceGapLine(place, sizeof place)) logPrintf("%s\n", place);
    StatusText.set(text);
    recordFlowOutcome(FlowOutcome::NotConverged);
}

void FlowRunScope::stoppedOnError() {
    if (owner_ && lastFlowOutcome() == FlowOutcome::Running) recordFlowOutcome(FlowOutcome::StoppedOnError);
}

void FlowRunScope::watchSurface(SurfaceSchedule schedule) {
    // The convergence tests pass only in a steady run (or with F 221 1) and without F 308.
    const bool canConverge = steady_ || (schedule != SurfaceSchedule::FastDriver && Fint(221) == 1);
    if (!owner_ || watching_ || !canConverge || Fint(308) != 0 || !surfaceMovesDuringRun(schedule)) return;
    watching_ = true;
    startSurfaceWatch(schedule);
}

bool FlowRunScope::waitsInVain() const {
    if (!watching_ || !surfaceWaitsInVain()) return false;
    // The result files the periodic schedule would still have written before
    // K 1 (after iteration m when m + 1 is a multiple of P 10, or after every
    // iteration past P 15), all of this converged flow: written once now.
    const long long it = Iter.load(), last = Kint(1, 1);
    const long long every = std::llabs(static_cast<long long>(Pint(10)));
    const bool due = every != 0 ? (it + 2 + every - 1) / every * every - 1 <= last
                                : Pint(15) != 0 && std::max<long long>(it, Pint(15)) < last;
    if (due) writeOutputFiles();
    return true;
}

void FlowRunScope::startOuterIteration(bool last) {
    if (owner_) keepResidualPlaces(steady_ && last);
}

void FlowRunScope::setFigures(int iterations, double residual, int equation) {
    figuresSet_ = true;
    iterations_ = iterations;
    residual_ = residual;
    equation_ = equation;
}

bool takeUserStop() {
    if (StopRequested.load(std::memory_order_relaxed) == 0 || StopRequested.exchange(0) == 0) return false;
    char text[160];
    std::snprintf(text, sizeof text, "Run stopped by the user at iteration %d, time %lf s", Iter.load(), stimet);
    logPrintf("%s\n", text);
    StatusText.set(text);
    recordFlowOutcome(FlowOutcome::StoppedByUser);
    return true;
}

bool userStopEndsRun(const FlowRunScope& run) {
    if (!run.owner() || !takeUserStop()) return false;
    FlowRunning = 0;
    WriteReason.set("Written after the user's stop");
    writeOutputFiles();
    return true;
}
