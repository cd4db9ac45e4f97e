// The record of how the last water-flow run ended.
#include "core/model/flow_outcome.h"

#include "core/model/run_state.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {
std::atomic<int> Outcome{static_cast<int>(FlowOutcome::None)};
std::atomic<int> HaltPoint{0};
GuardedText HaltText;
FlowStepRecord Step;
// Kept outside Step, because startFlowStep replaces that whole record.
bool SurfaceMadeEarlier = false;
std::mutex SummaryGuard;
SedimentFlowSummary Summary;
}  // namespace

void recordSedimentFlowSummary(const SedimentFlowSummary& summary) {
    // The summary has many fields, so the lock keeps a reader from copying a half-written one.
    std::lock_guard<std::mutex> g(SummaryGuard);
    Summary = summary;
}

SedimentFlowSummary lastSedimentFlowSummary() {
    std::lock_guard<std::mutex> g(SummaryGuard);
    return Summary;
}

void recordFlowOutcome(FlowOutcome outcome) {
    // Cleared before Outcome changes, so that a reader who sees Running does not find the former
    // run's summary.
    if (outcome == FlowOutcome::Running) recordSedimentFlowSummary(SedimentFlowSummary{});
    Outcome = static_cast<int>(outcome);
    // The older flag, kept in step for its readers.
    FlowNotConverged = outcome == FlowOutcome::NotConverged ? 1 : 0;
}

FlowOutcome lastFlowOutcome() { return static_cast<FlowOutcome>(Outcome.load()); }

void recordHalt(int point, const char* text) {
    // Text and point are stored before the outcome, so that a reader who sees Halted finds them
    // already set.
    HaltText.set(text ? text : "");
    HaltPoint = point;
    recordFlowOutcome(FlowOutcome::Halted);
}

int lastHaltPoint() { return HaltPoint.load(); }

std::string lastHaltText() { return HaltText.get(); }

void resetFlowOutcome() {
    recordFlowOutcome(FlowOutcome::None);
    HaltPoint = 0;
    HaltText.set("");
}

void startFlowStep() { Step = FlowStepRecord(); }

void setSurfaceMadeEarlierInStep(bool made) { SurfaceMadeEarlier = made; }

bool surfaceMadeEarlierInStep() { return SurfaceMadeEarlier; }

void noteStepResidual(double residual, int equation) {
    // Comparisons with NaN are false, so infinity stands in for it in least and recent;
    // Step.residual keeps the raw value.
    const double r = std::isnan(residual) ? HUGE_VAL : residual;
    // A count of 0 marks the step's first iteration, whose value replaces the initial 0 that min
    // would otherwise keep.
    Step.least = Step.iterations == 0 ? r : std::min(Step.least, r);
    // Shifts from the oldest end so that nothing is overwritten before it is copied: residuals 8,
    // 4, 2 leave recent as 2, 4, 8, 0, 0.
    for (int k = FlowStepRecord::RecentIterations - 1; k > 0; --k) Step.recent[k] = Step.recent[k - 1];
    Step.recent[0] = r;
    ++Step.iterations;
    Step.flowSolved = true;
    Step.residual = residual;
    Step.equation = equation;
}

void noteSurfaceDue(bool made, double limit, const char* limitName) {
    Step.surfaceDue = true;
    // Once made, it stays true even if a later update in the step is skipped.
    Step.surfaceMade = Step.surfaceMade || made;
    if (limitName && *limitName) {
        Step.surfaceLimit = limit;
        // Only the pointer is kept, so the text must outlive the record.
        Step.limitName = limitName;
    }
}

const FlowStepRecord& flowStepRecord() { return Step; }
