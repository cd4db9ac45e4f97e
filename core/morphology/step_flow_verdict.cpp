// The flow of the steps of a sediment run: what each step's driver left in the
// outcome record (core/model/flow_outcome.h), merged over the block groups of
// the step, counted over the run and judged at its end.
#include "core/morphology/step_flow_verdict.h"

#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Above the limit also when the residual is not a number.
bool above(double residual, double limit) { return !(residual < limit); }

const char* limitName(const char* name) { return *name ? name : "the update's limit"; }

// The data set a user changes for the limit named.
std::string limitSetting(const char* name) {
    if (std::strcmp(name, "G 6") == 0) return "G 6's fifth value";
    if (*name) return name;
    return "the update's limit";
}

// The bed roughness moved under the flow of a step: by more than this share
// from the step before (the worked case's, relaxed by F 103 2, by 1.5 % at
// most; a reach without F 103 2 whose dunes came and went, by over a hundred
// times).
constexpr double RoughnessMoveShare = 0.2;

// Falling: the residual of the last inner iterations shrank by at least this
// factor an iteration. Over three iterations or fewer a step's residual
// jumps both ways (7.9, 15.0, 8.3 in a step of a scouring reach): too few to
// tell.
constexpr double FallingRate = 0.95;
constexpr int FewestToTell = 4;

// How fast the residual fell an iteration over the last inner iterations of
// the step (half of them, at most the record's), -1 when they are too few.
double fallRate(const StepFlowVerdict::StepFlow& f) {
    const int n = f.iterations;
    if (n < FewestToTell) return -1;
    const int k = std::min(n / 2, FlowStepRecord::RecentIterations - 1);
    if (!(f.recent[k] > 0) || !(f.recent[0] > 0) || std::isinf(f.recent[k])) return -1;
    return std::pow(f.recent[0] / f.recent[k], 1.0 / k);
}

int roundUpTo5(double n) { return static_cast<int>(std::ceil(n / 5 - 1e-9)) * 5; }

// The second F 33 value that takes the flow of a step like `f` below `limit`:
// the iterations the residual needs at the rate it fell, half as many again
// (the steps before a due one, given as many, start it lower), rounded up to
// five; where the iterations are too few to tell, ten times as many and at
// least 30 (a scouring 400 m reach that stayed near 10 with 3 and near 2 with
// 10 came to 0.03 with 30). 0 when the flow no longer fell. A driver that
// runs several passes per F 33 iteration (the depth-averaged ones, 20) is
// counted in F 33's own iterations.
int suggestedInnerIterations(const StepFlowVerdict::StepFlow& f, double limit) {
    const int given = std::max(Fint(33, 2), 1);
    const double rate = fallRate(f);
    if (rate < 0) return std::max(10 * given, 30);
    if (rate >= FallingRate) return 0;
    const double more = std::max(std::ceil(std::log(limit / f.recent[0]) / std::log(rate)), 1.0);
    const double need = (f.iterations + more) * given / std::max(f.iterations, 1);
    return std::max(roundUpTo5(1.5 * need), given + 1);
}

// A limit above `residual`, on the 1, 2, 5 steps.
double limitAbove(double residual) {
    const double r = std::max(residual, 1e-12);
    double decade = std::pow(10.0, std::floor(std::log10(r)));
    for (;; decade *= 10)
        for (const double m : {1.0, 2.0, 5.0})
            if (m * decade > r * 1.0001) return m * decade;
}

}  // namespace

void StepFlowVerdict::beforeFlow() { startFlowStep(); }

void StepFlowVerdict::afterFlow() {
    const FlowStepRecord& r = flowStepRecord();
    if (r.flowSolved) {
        // Of several block groups the worst flow speaks for the step.
        if (!stepSolved_ || above(r.residual, step_.residual)) {
            const double least = stepSolved_ ? std::max(step_.least, r.least) : r.least;
            step_.residual = r.residual;
            step_.equation = r.equation;
            step_.iterations = r.iterations;
            std::copy(r.recent, r.recent + FlowStepRecord::RecentIterations, step_.recent);
            step_.least = least;
        } else {
            step_.least = std::max(step_.least, r.least);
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
    step_ = StepFlow();
}

void StepFlowVerdict::endStep(int step) {
    const double criterion = Freal(54);
    step_.step = step;
    step_.roughnessMove = roughnessMoveAhead_;
    if (stepSolved_) {
        ++solvedSteps_;
        lastStep_ = step;
        lastResidual_ = step_.residual;
        lastEquation_ = step_.equation;
        if (above(step_.residual, criterion)) {
            ++aboveSteps_;
            const bool far = above(step_.residual, FarAboveResidual);
            if (far) {
                ++farSteps_;
                if (farSteps_ == 1 || above(step_.residual, farResidual_)) {
                    farStep_ = step;
                    farResidual_ = step_.residual;
                    farEquation_ = step_.equation;
                }
            }
            if (!aboveSaid_) {
                firstAboveStep_ = step;
                firstAboveEquation_ = step_.equation;
                firstAboveResidual_ = step_.residual;
            }
            if (far && !farSaid_)
                logPrintf("Step %d: the flow of the step ended with the largest residual %.2e (equation %d), far "
                          "above its criterion F 54 (%g): at %g or more an equation is that many times its own scale "
                          "out of balance, a flow the sand cannot be moved by; said once, the end of the run counts "
                          "such steps\n",
                          step, step_.residual, step_.equation, criterion, FarAboveResidual);
            else if (!aboveSaid_)
                logPrintf("Step %d: the flow of the step ended with the largest residual %.2e (equation %d), above "
                          "its criterion F 54 (%g), at the end of its inner iterations (F 33); said once, the end of "
                          "the run counts the steps\n",
                          step, step_.residual, step_.equation, criterion);
            aboveSaid_ = true;
            farSaid_ = farSaid_ || far;
        }
        lastFlowFar_ = above(step_.residual, FarAboveResidual);
        if (lastFlowFar_) {
            lastFar_ = step_;
            if (step_.roughnessMove > farMoved_.roughnessMove) farMoved_ = step_;
        }
        anyFlow_ = true;
        // The steps after the last update: back below its limit, or not.
        if (madeStep_ > 0 && step > madeStep_) {
            ++afterSteps_;
            afterLeast_ = afterSteps_ == 1 ? step_.least : std::min(afterLeast_, step_.least);
            afterLargest_ = std::max(afterLargest_, step_.residual);
            afterBack_ = afterBack_ || step_.least < madeLimit_;
            after_ = step_;
        }
    }
    // The sand of a step moves on the step's flow, or on the last one computed.
    if (anyFlow_) {
        ++sandSteps_;
        if (lastFlowFar_) {
            ++farSandSteps_;
            if (!firstFarSandStep_) firstFarSandStep_ = step;
            lastFarSandStep_ = step;
        }
    }
    if (stepDue_) {
        ++dueSteps_;
        if (stepMade_) ++madeSteps_;
        lastDueStep_ = step;
        lastDueResidual_ = step_.residual;
        lastDueEquation_ = step_.equation;
        lastDueLimit_ = stepLimit_;
        lastDueLimitName_ = stepLimitName_;
        if (!stepMade_ && !skippedSaid_)
            logPrintf("Step %d: the update of the water surface was due and was skipped: the flow's largest residual "
                      "%.2e (equation %d) is not below %g (%s); said once, the end of the run counts the updates\n",
                      step, step_.residual, step_.equation, stepLimit_, limitName(stepLimitName_));
        skippedSaid_ = skippedSaid_ || !stepMade_;
        if (stepMade_) {
            madeStep_ = step;
            madeLimit_ = stepLimit_;
            madeLimitName_ = stepLimitName_;
            afterSteps_ = 0;
            afterBack_ = false;
            afterLeast_ = afterLargest_ = 0;
        } else if (stepSolved_ && *stepLimitName_) {
            held_ = step_;
            heldSuggested_ = std::max(heldSuggested_, suggestedInnerIterations(step_, stepLimit_));
            heldLargest_ = std::max(heldLargest_, step_.residual);
        }
    }
    stepSolved_ = stepDue_ = stepMade_ = false;
    step_ = StepFlow();
    stepLimit_ = 0;
    stepLimitName_ = "";
}

void StepFlowVerdict::causeText(const StepFlow& held, bool afterUpdate, double limit, const char* name,
                                int suggested, double largestHeld, bool roughnessCycled, char* text,
                                std::size_t size) const {
    const std::string setting = limitSetting(name);
    const double criterion = Freal(54);
    // The flow of a step stops iterating at its criterion F 54 or at its last
    // inner iteration: a limit below F 54 is met only by an iteration that
    // falls below both at once. The limit named is one the steps' flow
    // reaches: above F 54 and half as much again above their residuals.
    if (limit < criterion) {
        std::snprintf(text, size,
                      "The flow of a step stops iterating at its criterion F 54 (%g) or at its last inner iteration "
                      "(F 33), here with residuals up to %.2e, and the limit of the update, %g (%s), lies below F 54: "
                      "raise %s to %g",
                      criterion, largestHeld, limit, limitName(name), setting.c_str(),
                      limitAbove(std::max(criterion, 1.5 * largestHeld)));
        return;
    }
    // A continued run's flow was computed on the surface of its 'bedres':
    // however far that surface stands from what the flow asks, the flow fits
    // the grid, and the start holds no update back.
    if (!afterUpdate && start_.offFlowSurface && !start_.continued) {
        if (start_.withoutFlow)
            std::snprintf(text, size,
                          "The flow does not settle: the run started without the flow of its surface (no result "
                          "read by letter R, so the steps carried a reach filling from still water): a run that "
                          "continues a flow run reads its result ('result.end' as 'result') and starts on its "
                          "surface, \"koosurf.t\" (letter H writes it)");
        else
            std::snprintf(text, size,
                          "The flow does not settle: the surface of this grid is not the flow's: the flow the run "
                          "started from asks for another surface (%.4f m at grid point (%d, %d)); a run that "
                          "continues a flow run starts on that run's surface, \"koosurf.t\" (letter H writes it)",
                          start_.gap, start_.i, start_.j);
        return;
    }
    const bool damped = Fint(103) == 2;
    if (roughnessCycled) {
        std::snprintf(text, size, "The flow does not settle: the bed roughness alternates from step to step (said "
                                  "above)%s",
                      damped ? "" : "; F 103 2 (the bed-form height relaxed in time) damps it");
        return;
    }
    if (!damped && held.roughnessMove > RoughnessMoveShare) {
        std::snprintf(text, size,
                      "The flow does not settle: the bed roughness of F 90 %d that the flow of step %d met had moved "
                      "by up to %.3g %% from the step before's, so the flow of each step meets another bed; F 103 2 "
                      "(the bed-form height relaxed in time) lets the bed forms grow at the rate sand moves through "
                      "them",
                      Fint(90), held.step, 100 * held.roughnessMove);
        return;
    }
    const int given = Fint(33, 2);
    if (suggested > 0) {
        const double rate = fallRate(held);
        char how[240];
        if (rate < 0)
            std::snprintf(how, sizeof how, "too few to tell how fast it falls");
        else
            std::snprintf(how, sizeof how,
                          "at the end of step %d it fell by a factor %.2f an iteration, to %.2e", held.step, rate,
                          held.residual);
        std::snprintf(text, size,
                      "The flow of a step does not get below the limit in its %d inner iterations (F 33's second "
                      "value; %s): give the steps %d (F 33 %g %d)",
                      given, how, suggested, Freal(17), suggested);
        return;
    }
    std::snprintf(text, size,
                  "The flow of step %d stopped falling at %.2e in its %d inner iterations (F 33), above the limit of "
                  "the update, %g (%s): raise %s to %g, above the residuals the steps end with",
                  held.step, held.residual, given, limit, limitName(name), setting.c_str(), limitAbove(largestHeld));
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
    std::string line;
    char cause[900];
    if (dueSteps_ > 0 && madeSteps_ == 0) {
        causeText(held_, false, lastDueLimit_, lastDueLimitName_, heldSuggested_, heldLargest_, roughnessCycled, cause,
                  sizeof cause);
        char text[1400];
        std::snprintf(text, sizeof text,
                      "the water surface of the sediment run never moved: its update was due in %d steps, and each "
                      "time the flow was above its limit; the last, step %d, with the largest residual %.2e "
                      "(equation %d) against %g (%s). %s",
                      dueSteps_, lastDueStep_, lastDueResidual_, lastDueEquation_, lastDueLimit_,
                      limitName(lastDueLimitName_), cause);
        line = text;
    } else if (madeStep_ > 0 && *madeLimitName_ && afterSteps_ > 0 && !afterBack_) {
        causeText(after_, true, madeLimit_, madeLimitName_, suggestedInnerIterations(after_, madeLimit_),
                  afterLargest_, roughnessCycled, cause, sizeof cause);
        char text[1400];
        std::snprintf(text, sizeof text,
                      "the flow of the sediment run did not come back below the limit of the update of the water "
                      "surface, %g (%s), after the update at step %d: the flow of none of the %d steps after it got "
                      "there (the lowest residual %.2e, the last step, %d, ended with %.2e for equation %d), and no "
                      "later update could be made. %s",
                      madeLimit_, limitName(madeLimitName_), madeStep_, afterSteps_, afterLeast_, after_.step,
                      after_.residual, after_.equation, cause);
        line = text;
    }
    if (sandSteps_ > 0 && 2 * farSandSteps_ > sandSteps_) {
        // What to change, unless the line names it already: the alternating
        // roughness, a roughness that moved by more than a fifth under the
        // flow of such a step, or the inner iterations that take such a step's flow
        // below that (F 36 17 with slides ended 12 of 20 steps so with 3, 1
        // with 30).
        char change[400] = "";
        const int suggested = suggestedInnerIterations(lastFar_, FarAboveResidual);
        if (!line.empty())
            ;
        else if (roughnessCycled && Fint(103) != 2)
            std::snprintf(change, sizeof change,
                          ": the bed roughness alternates from step to step (said above); F 103 2 (the bed-form "
                          "height relaxed in time) damps it");
        else if (Fint(103) != 2 && farMoved_.roughnessMove > RoughnessMoveShare)
            std::snprintf(change, sizeof change,
                          ": the bed roughness of F 90 %d that the flow of step %d met had moved by up to %.3g %% "
                          "from the step before's, so the flow of each step meets another bed; F 103 2 (the "
                          "bed-form height relaxed in time) lets the bed forms grow at the rate sand moves through "
                          "them",
                          Fint(90), farMoved_.step, 100 * farMoved_.roughnessMove);
        else if (suggested > 0)
            std::snprintf(change, sizeof change,
                          ": give the steps %d inner iterations (F 33 %g %d), which take the flow of a step like step "
                          "%d below that",
                          suggested, Freal(17), suggested, lastFar_.step);
        else
            std::snprintf(change, sizeof change,
                          ": the flow of step %d stopped falling within the step; the lines above of the first such "
                          "step say where it was held",
                          lastFar_.step);
        char text[900];
        std::snprintf(text, sizeof text,
                      "%sthe sand of %d of the %d steps moved on a flow far above F 54 (a residual of %g or more, "
                      "the equations that many times their own scale out of balance), the first step %d, the last "
                      "step %d, the largest at step %d with %.2e for equation %d%s",
                      line.empty() ? "" : "; besides, ", farSandSteps_, sandSteps_, FarAboveResidual, firstFarSandStep_,
                      lastFarSandStep_, farStep_, farResidual_, farEquation_, change);
        line += text;
    }
    if (line.empty()) return false;
    line = "Solution not converged: " + line;
    logPrintf("%s\n", line.c_str());
    // A verdict of the run's own (the user's stop) keeps its status line.
    if (lastFlowOutcome() == FlowOutcome::Running) {
        StatusText.set(line.c_str());
        recordFlowOutcome(FlowOutcome::NotConverged);
    }
    return true;
}
