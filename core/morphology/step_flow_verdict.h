// How the flow of the steps of a sediment run went, and the verdict the run
// ends with. Each step takes one flow time step of a few inner iterations
// (F 33), which rarely brings the largest residual below the time step's
// criterion F 54; that is said, once when it first happens and counted at the
// end, but it does not fail a run. A step whose flow ends far above it (a
// residual of FarAboveResidual or more: the equations a thousand times out of
// their balance, a flow the sand cannot be moved by) is said once as well and
// counted apart, with the largest, since the monitor calls a flow diverged
// only from F 301 (1e10) on. What fails it is a water surface that its
// schedule should have moved and that never moved: every update due (the
// pressure rule every K 1 second value steps, the scheduled methods every
// F 105) found the flow above its residual limit (G 6 fifth value, F 224),
// as on a grid whose surface is not the flow's (a run started on the flow
// run's "koosurf" instead of its "koosurf.t"). Such a run ends "not
// converged", with a line naming the last due step and its residual.
#pragma once

#include "core/model/flow_outcome.h"

// The steps of a sediment run under the pressure rule end with residuals
// below 6 on the reaches of the tests (the first step of a continued flow the
// largest); the top-cell algorithm F 36 17 with slides ended twelve of twenty
// at 1000 to 8.9e5.
constexpr double FarAboveResidual = 1e3;

class StepFlowVerdict {
public:
    // Before and after the flow of one block group of a step (every group of
    // every step whose flow is computed).
    void beforeFlow();
    void afterFlow();
    // The step's flow is computed again (the first step on the run's own
    // bed roughness): the residual of the step is the new flow's; a surface
    // update of the first computation still counts.
    void restartFlow();
    // A surface update was made in the step's flow so far.
    bool surfaceMadeInStep() const { return stepMade_; }
    // The largest residual of the step's flow so far (0 before a flow).
    double stepResidual() const { return stepSolved_ ? stepResidual_ : 0; }
    // The step has taken its flow: the lines said once per run.
    void endStep(int step);
    // At the end of the run: the summary line; when the surface should have
    // moved and never did, the not-converged line in the log and, unless
    // the run has a verdict of its own (the user's stop), in the status text
    // with the outcome NotConverged. True when the run is not converged.
    // roughnessCycled: the bed roughness alternated (roughness_cycle.h),
    // which the not-converged line then names as the likely cause.
    bool endRun(bool roughnessCycled);

private:
    // The step being taken (its block groups merged).
    bool stepSolved_ = false;
    double stepResidual_ = 0;
    int stepEquation_ = 0;
    bool stepDue_ = false, stepMade_ = false;
    double stepLimit_ = 0;
    const char* stepLimitName_ = "";
    // The run.
    int solvedSteps_ = 0, aboveSteps_ = 0;
    int dueSteps_ = 0, madeSteps_ = 0;
    int lastStep_ = 0;
    double lastResidual_ = 0;
    int lastEquation_ = 0;
    int lastDueStep_ = 0;
    double lastDueResidual_ = 0;
    int lastDueEquation_ = 0;
    double lastDueLimit_ = 0;
    const char* lastDueLimitName_ = "";
    bool aboveSaid_ = false, skippedSaid_ = false, farSaid_ = false;
    int farSteps_ = 0, farStep_ = 0, farEquation_ = 0;  // far above F 54: the count, the largest
    double farResidual_ = 0;
    int firstAboveStep_ = 0, firstAboveEquation_ = 0;
    double firstAboveResidual_ = 0;
};
