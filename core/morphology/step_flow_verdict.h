// How the flow of the steps of a sediment run went, and the verdict the run
// ends with. Each step takes one flow time step of a few inner iterations
// (F 33), which rarely brings the largest residual below the time step's
// criterion F 54; that is said, once when it first happens and counted at the
// end, but it does not fail a run. A step whose flow ends far above it (a
// residual of FarAboveResidual or more: the equations a thousand times out of
// their balance, a flow the sand cannot be moved by) is said once as well and
// counted apart, with the largest, since the monitor calls a flow diverged
// only from F 301 (1e10) on. The run ends "not converged", with one line that
// says why and what to change, when its flow did not settle:
// - its water surface should have moved and never did: every update due (the
//   pressure rule every K 1 second value steps, the scheduled methods every
//   F 105) found the flow above its residual limit (G 6 fifth value, F 224);
// - after its last update the flow of none of the steps that followed came
//   back below that limit;
// - the sand of most of its steps moved on a flow far above F 54 (with the
//   alternating roughness, or the inner iterations that take such a step's
//   flow below that, where the line names nothing else to change).
// The cause of an unmoved surface is read from what the run measured, in this
// order: a limit below F 54, at which a step's flow stops iterating;
// a start on a surface that is not the flow's (the flow the run started from
// asks for another one; not in a run continued from 'bedres', whose flow was
// computed on its surface); a bed roughness of the bed's own that moved under
// the flow (alternating, or by more than a fifth from the step before without
// F 103 2); too few inner iterations for the flow, still falling when the
// step ended, to reach the limit (with a number that reaches it); a flow that
// stopped falling above the limit.
#pragma once

#include "core/model/flow_outcome.h"

#include <cstddef>

// The steps of a sediment run under the pressure rule end with residuals
// below 6 on the reaches of the tests (the first step of a continued flow the
// largest); the top-cell algorithm F 36 17 with slides ended twelve of twenty
// at 1000 to 8.9e5.
constexpr double FarAboveResidual = 1e3;

// The surface the run started on, as the start-surface check measures it
// (core/morphology/utsc.cpp): away from the flow's when the flow the run
// started from asks for another one by the surface tolerance or more, or when
// there was no flow to start from.
struct RunStartSurface {
    bool offFlowSurface = false;
    bool withoutFlow = false;  // letter R found no result: the flow started from rest
    bool continued = false;    // the surface is that of 'bedres', on which the flow read was computed
    double gap = 0;            // the largest distance, and its grid point
    int i = 0, j = 0;
};

class StepFlowVerdict {
public:
    void setStart(const RunStartSurface& start) { start_ = start; }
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
    double stepResidual() const { return stepSolved_ ? step_.residual : 0; }
    // After a step's sediment has set the bed roughness the next step's flow
    // meets: its largest move against the step before's (a share; 0 where
    // the roughness is not the bed's own), core/morphology/step_loads.h.
    void noteRoughnessMove(double move) { roughnessMoveAhead_ = move; }
    // The step has taken its flow: the lines said once per run.
    void endStep(int step);
    // At the end of the run: the summary line; when the flow did not settle
    // (above), the not-converged line in the log and, unless the run has a
    // verdict of its own (the user's stop), in the status text with the
    // outcome NotConverged. True when the run is not converged.
    // roughnessCycled: the bed roughness alternated (roughness_cycle.h).
    bool endRun(bool roughnessCycled);

    // The flow of one step as the verdict keeps it: the block group with the
    // largest residual.
    struct StepFlow {
        int step = 0;
        double residual = 0;
        int equation = 0;
        int iterations = 0;
        double recent[FlowStepRecord::RecentIterations] = {};  // [0] the last inner iteration's
        double least = 0;          // the smallest residual of its inner iterations
        double roughnessMove = 0;  // of the bed roughness its flow met
    };

private:
    // The words after the line's figures: why the flow of the steps stayed
    // above `limit` (`held` the last such step; afterUpdate: the steps after
    // the last update, where the start surface is not the cause), and what
    // to change. suggested: the inner iterations that take such a step below
    // the limit (0: its flow no longer fell); largestHeld: the largest
    // residual such a step ended with.
    void causeText(const StepFlow& held, bool afterUpdate, double limit, const char* name, int suggested,
                   double largestHeld, bool roughnessCycled, char* text, std::size_t size) const;

    RunStartSurface start_;
    // The step being taken (its block groups merged).
    bool stepSolved_ = false;
    StepFlow step_;
    bool stepDue_ = false, stepMade_ = false;
    double stepLimit_ = 0;
    const char* stepLimitName_ = "";
    double roughnessMoveAhead_ = 0;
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
    // The steps whose due update was skipped: the last, the inner iterations
    // they ask for and the largest residual they ended with.
    StepFlow held_;
    int heldSuggested_ = 0;
    double heldLargest_ = 0;
    // The last update made, and the steps after it: how many, whether one came
    // back below its limit, the last of them (whose flow, as the run leaves
    // it, says what holds it) and the lowest and largest residuals.
    int madeStep_ = 0;
    double madeLimit_ = 0;
    const char* madeLimitName_ = "";
    int afterSteps_ = 0;
    bool afterBack_ = false;
    StepFlow after_;
    double afterLeast_ = 0, afterLargest_ = 0;
    // The steps that moved sand, and those that moved it on a flow far above
    // F 54 (their own, or the last computed before them).
    int sandSteps_ = 0, farSandSteps_ = 0, firstFarSandStep_ = 0, lastFarSandStep_ = 0;
    StepFlow lastFar_;  // the last step whose own flow ended far above F 54
    StepFlow farMoved_;  // of those, the one whose flow met the bed roughness that moved most
    bool lastFlowFar_ = false, anyFlow_ = false;
};
