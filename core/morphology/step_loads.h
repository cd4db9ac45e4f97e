// The load of the steps of a sediment run whose bed roughness comes from
// the bed itself (F 90 2 to 6). Each step's sediment sets the roughness the
// next step's flow meets, so the flow and its load lag one step behind the
// bed: while that roughness still changes, a run at another time step (F 33)
// carries another load. The watch books the sand that left in each step and
// how far the roughness moved from step to step, and the end of the run
// says which step carried how much, with the roughness's last move.
#pragma once

#include <vector>

class StepLoadWatch {
public:
    // After the step's sediment has set the bed roughness, before the
    // step's concentrations are solved: books the sand that left in the
    // step before, and compares the roughness with the step before's.
    void afterStep(int step);
    // The line of the end of the run (nothing without a roughness of the
    // bed's own that moved after the first step).
    void endRun();
    // The largest move of the roughness (a share) at afterStep(step), against
    // the step before's; 0 for another step or where nothing was compared.
    double moveAt(int step) const { return lastMoveStep_ == step ? lastMove_ : 0; }

private:
    void bookLoad(int step, double load);

    std::vector<double> roughness_;  // the roughness at the step before
    bool haveRoughness_ = false;
    double outflowBefore_ = 0;  // the run's outflow when the last step began
    int lastStep_ = 0;          // the step that began last (0: none yet)
    double firstLoad_ = 0, largestLoad_ = 0, lastLoad_ = 0;
    int firstStep_ = 0, largestStep_ = 0, lastLoadStep_ = 0, loadSteps_ = 0;
    double largestMove_ = 0, lastMove_ = 0;  // relative moves of the roughness, after the first step
    int largestMoveStep_ = 0, lastMoveStep_ = 0;
};
