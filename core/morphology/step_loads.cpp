// The load of the steps against the bed roughness they set. The sand that
// left in a step is the run's outflow total (SedOutflowMass) at the start of
// the next step less the one at its own start; the last step's is booked at
// the end of the run. The bed cells are numbered afresh when the grid is
// rebuilt; a change of their count starts the comparison of the roughness
// again.
#include "core/morphology/step_loads.h"

#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// A roughness that moved by less than this share from step to step after
// the first is taken as settled: nothing is said.
constexpr double SettledShare = 0.01;

// Kilograms as an engineer writes them: whole above a tonne, four figures below.
std::string kilograms(double kg) {
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(kg) >= 1000 ? "%.0f" : "%.4g", kg);
    return text;
}

bool roughnessOfTheBed() { return Fint(90) >= 2 && Fint(90) <= 6; }

}  // namespace

void StepLoadWatch::bookLoad(int step, double load) {
    if (loadSteps_++ == 0) {
        firstStep_ = step;
        firstLoad_ = load;
    }
    if (largestStep_ == 0 || load > largestLoad_) {
        largestStep_ = step;
        largestLoad_ = load;
    }
    lastLoad_ = load;
    lastLoadStep_ = step;
}

void StepLoadWatch::afterStep(int step) {
    if (!roughnessOfTheBed()) return;
    if (lastStep_ > 0) bookLoad(lastStep_, SedOutflowMass - outflowBefore_);
    outflowBefore_ = SedOutflowMass;
    lastStep_ = step;

    if (!Broughness || !Bcellb || NoBedCells < 1) return;
    const std::size_t n = static_cast<std::size_t>(NoBedCells) + 1;
    if (roughness_.size() != n) {
        roughness_.assign(n, 0.0);
        haveRoughness_ = false;
    }
    if (haveRoughness_) {
        double move = 0;
        for (std::size_t b = 1; b < n; ++b) {
            if (Bcellb[b] <= 0 || !(roughness_[b] > 0)) continue;
            move = std::max(move, std::fabs(Broughness[b] - roughness_[b]) / roughness_[b]);
        }
        lastMove_ = move;
        lastMoveStep_ = step;
        if (move > largestMove_) {
            largestMove_ = move;
            largestMoveStep_ = step;
        }
    }
    std::copy(Broughness, Broughness + n, roughness_.begin());
    haveRoughness_ = true;
}

void StepLoadWatch::endRun() {
    if (!roughnessOfTheBed() || lastStep_ == 0) return;
    bookLoad(lastStep_, SedOutflowMass - outflowBefore_);
    lastStep_ = 0;
    if (loadSteps_ < 2 || !(largestMove_ > SettledShare)) return;
    const double total = SedOutflowMass;
    auto share = [total](double load) { return total > 0 ? 100 * load / total : 0.0; };
    logPrintf("Load of the steps: the bed roughness of F 90 %d follows the flow of the step before, so each step's "
              "flow meets the roughness the step before set and the load depends on the time step (F 33, %g s) while "
              "that roughness moves: from step to step it moved by up to %.3g %% (step %d), in the last step by up "
              "to %.3g %%; step %d carried %s kg out (%.3g %% of the %s kg that left), step %d the most, %s kg "
              "(%.3g %%), the last (step %d) %s kg (%.3g %%)\n",
              Fint(90), Freal(17), 100 * largestMove_, largestMoveStep_, 100 * lastMove_, firstStep_,
              kilograms(firstLoad_).c_str(), share(firstLoad_), kilograms(total).c_str(), largestStep_,
              kilograms(largestLoad_).c_str(), share(largestLoad_), lastLoadStep_, kilograms(lastLoad_).c_str(),
              share(lastLoad_));
}
