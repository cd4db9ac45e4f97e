// The flow of the steps of a sediment run: what each step's driver left in the
// outcome record (core/model/flow_outcome.h), merged over the block groups of
// the step, counted over the run and judged at its end.
#include "core/morphology/step_flow_verdict.h"

#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/run_state.h"

#include <cmath>
#include <cstdio>

namespace {

// Above the limit also when the residual is not a number.
bool above(double residual, double limit) { return !(residual < limit); }

const char* limitName(const char* name) { return *name ? name : "the update's limit"; }

}  // namespace

void StepFlowVerdict::beforeFlow() { startFlowStep(); }

void StepFlowVerdict::afterFlow() {
    const FlowStepRecord& r = flowStepRecord();
    if (r.flowSolved) {
        // Of several block groups the worst flow speaks for the step.
        if (!stepSolved_ || above(r.residual, stepResidual_)) {
            stepResidual_ = r.residual;
            stepEquation_ = r.equation;
        }
        stepSolved_ = true;
    }
    if (r.surfaceDue) {
        stepDue_ = true;
        stepMade_ = stepMade_ || r.surfaceMade;
        if (*r.limitName) {
            stepLimit_ = r.surfaceLimit;
            stepLimitName_ = r.limitName;
        }
    }
}

void StepFlowVerdict::restartFlow() {
    stepSolved_ = false;
    stepResidual_ = 0;
    stepEquation_ = 0;
}

void StepFlowVerdict::endStep(int step) {
    const double criterion = Freal(54);
    if (stepSolved_) {
        ++solvedSteps_;
        lastStep_ = step;
        lastResidual_ = stepResidual_;
        lastEquation_ = stepEquation_;
        if (above(stepResidual_, criterion)) {
            ++aboveSteps_;
            const bool far = above(stepResidual_, FarAboveResidual);
            if (far) {
                ++farSteps_;
                if (farSteps_ == 1 || above(stepResidual_, farResidual_)) {
                    farStep_ = step;
                    farResidual_ = stepResidual_;
                    farEquation_ = stepEquation_;
                }
            }
            if (!aboveSaid_) {
                firstAboveStep_ = step;
                firstAboveEquation_ = stepEquation_;
                firstAboveResidual_ = stepResidual_;
            }
            if (far && !farSaid_)
                logPrintf("Step %d: the flow of the step ended with the largest residual %.2e (equation %d), far "
                          "above its criterion F 54 (%g): at %g or more an equation is that many times its own scale "
                          "out of balance, a flow the sand cannot be moved by; said once, the end of the run counts "
                          "such steps\n",
                          step, stepResidual_, stepEquation_, criterion, FarAboveResidual);
            else if (!aboveSaid_)
                logPrintf("Step %d: the flow of the step ended with the largest residual %.2e (equation %d), above "
                          "its criterion F 54 (%g), at the end of its inner iterations (F 33); said once, the end of "
                          "the run counts the steps\n",
                          step, stepResidual_, stepEquation_, criterion);
            aboveSaid_ = true;
            farSaid_ = farSaid_ || far;
        }
    }
    if (stepDue_) {
        ++dueSteps_;
        if (stepMade_) ++madeSteps_;
        lastDueStep_ = step;
        lastDueResidual_ = stepResidual_;
        lastDueEquation_ = stepEquation_;
        lastDueLimit_ = stepLimit_;
        lastDueLimitName_ = stepLimitName_;
        if (!stepMade_ && !skippedSaid_)
            logPrintf("Step %d: the update of the water surface was due and was skipped: the flow's largest residual "
                      "%.2e (equation %d) is not below %g (%s); said once, the end of the run counts the updates\n",
                      step, stepResidual_, stepEquation_, stepLimit_, limitName(stepLimitName_));
        skippedSaid_ = skippedSaid_ || !stepMade_;
    }
    stepSolved_ = stepDue_ = stepMade_ = false;
    stepResidual_ = 0;
    stepEquation_ = 0;
    stepLimit_ = 0;
    stepLimitName_ = "";
}

bool StepFlowVerdict::endRun(bool roughnessCycled) {
    {
        SedimentFlowSummary summary;
        summary.any = solvedSteps_ > 0 || dueSteps_ > 0;
        summary.solvedSteps = solvedSteps_;
        summary.aboveSteps = aboveSteps_;
        summary.criterion = Freal(54);
        summary.firstAboveStep = firstAboveStep_;
        summary.firstAboveEquation = firstAboveEquation_;
        summary.firstAboveResidual = firstAboveResidual_;
        summary.dueSteps = dueSteps_;
        summary.madeSteps = madeSteps_;
        summary.farSteps = farSteps_;
        summary.farStep = farStep_;
        summary.farEquation = farEquation_;
        summary.farResidual = farResidual_;
        recordSedimentFlowSummary(summary);
    }
    if (solvedSteps_ > 0 || dueSteps_ > 0) {
        char surface[160];
        if (dueSteps_ > 0)
            std::snprintf(surface, sizeof surface, "the water surface was updated in %d of the %d steps an update was due",
                          madeSteps_, dueSteps_);
        else
            std::snprintf(surface, sizeof surface, "no update of the water surface was due");
        char far[240] = "";
        if (farSteps_ > 0)
            std::snprintf(far, sizeof far,
                          "; %d of them far above it (a residual of %g or more, a flow the sand cannot be moved by), "
                          "the largest at step %d with %.2e for equation %d",
                          farSteps_, FarAboveResidual, farStep_, farResidual_, farEquation_);
        logPrintf("Flow of the sediment steps: the flow of %d of %d steps ended above F 54 (%g), the last (step %d) "
                  "with %.2e for equation %d%s; %s\n",
                  aboveSteps_, solvedSteps_, Freal(54), lastStep_, lastResidual_, lastEquation_, far, surface);
    }
    if (dueSteps_ == 0 || madeSteps_ > 0) return false;
    const char* why = roughnessCycled ? "the bed roughness alternates from step to step (said above)"
                                      : "the surface of this grid is not the flow's: a run that continues a flow "
                                        "run starts on that run's surface, \"koosurf.t\" (letter H writes it)";
    char text[640];
    std::snprintf(text, sizeof text,
                  "Solution not converged: the water surface of the sediment run never moved: its update was due in "
                  "%d steps, and each time the flow was above its limit; the last, step %d, with the largest residual "
                  "%.2e (equation %d) against %g (%s). The flow does not settle: %s",
                  dueSteps_, lastDueStep_, lastDueResidual_, lastDueEquation_, lastDueLimit_,
                  limitName(lastDueLimitName_), why);
    logPrintf("%s\n", text);
    // A verdict of the run's own (the user's stop) keeps its status line.
    if (lastFlowOutcome() == FlowOutcome::Running) {
        StatusText.set(text);
        recordFlowOutcome(FlowOutcome::NotConverged);
    }
    return true;
}
