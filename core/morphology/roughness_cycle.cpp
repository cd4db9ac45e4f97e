// The watch of a bed roughness that alternates from step to step: the last
// two steps' roughness and bed-form height of every bed cell, compared with
// the step just taken. The bed cells are numbered afresh when the grid is
// rebuilt; while their count stays, their numbers do (block by block, column
// by column), and a change of the count starts the watch again.
#include "core/morphology/roughness_cycle.h"

#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

// The share of the wet bed cells that must alternate, and the steps running.
constexpr double CycleShare = 0.1;
constexpr int CycleStepsRunning = 3;

}  // namespace

bool RoughnessCycleWatch::alternates(double a, double b, double c) {
    const double first = b - a, second = c - b;
    if (!(first * second < 0)) return false;
    const double j1 = std::fabs(first), j2 = std::fabs(second);
    return j1 >= 0.5 * std::max(std::fabs(a), std::fabs(b)) && j2 >= 0.5 * std::max(std::fabs(b), std::fabs(c)) &&
           std::fabs(c - a) <= 0.5 * std::min(j1, j2);
}

void RoughnessCycleWatch::afterStep(int step) {
    if (!Broughness || !Bformheight || !Bcellb || NoBedCells < 1) return;
    const std::size_t n = static_cast<std::size_t>(NoBedCells) + 1;
    if (roughness_[0].size() != n) {
        for (int k = 0; k < 2; ++k) {
            roughness_[k].assign(n, 0.0);
            height_[k].assign(n, 0.0);
        }
        seen_ = 0;
        running_ = 0;
    }
    // roughness_[1] and height_[1] hold the step before, [0] the one before that.
    int wet = 0, cycling = 0, example = 0;
    if (seen_ == 2) {
        for (int b = 1; b < static_cast<int>(n); ++b) {
            if (Bcellb[b] <= 0) continue;
            ++wet;
            if (alternates(roughness_[0][b], roughness_[1][b], Broughness[b]) ||
                alternates(height_[0][b], height_[1][b], Bformheight[b])) {
                ++cycling;
                if (!example) example = b;
            }
        }
    }
    const bool cycle = wet > 0 && cycling >= std::max(1.0, CycleShare * wet);
    running_ = cycle ? running_ + 1 : 0;
    if (cycle) {
        ++cycleSteps_;
        lastCycleStep_ = step;
        if (!firstCycleStep_) firstCycleStep_ = step;
    }
    if (running_ >= CycleStepsRunning && !said_) {
        said_ = true;
        const int b = example;
        logPrintf("Warning: the bed roughness alternates from step to step at %d of %d wet bed cells since step %d "
                  "(bed cell %d in steps %d, %d and %d: roughness %.3g, %.3g and %.3g m, bed-form height %.3g, %.3g "
                  "and %.3g m). The flow of each step sets the transport stage, the stage the dune height (none "
                  "above a stage of 25), the dune height the roughness of the next step's flow; neither flow is "
                  "the river's, and the run ends on one side of the cycle or the other by the number of steps. "
                  "F 103 2 (the bed-form height relaxed in time) damps it\n",
                  cycling, wet, step - CycleStepsRunning + 1, b, step - 2, step - 1, step, roughness_[0][b],
                  roughness_[1][b], Broughness[b], height_[0][b], height_[1][b], Bformheight[b]);
    }
    std::swap(roughness_[0], roughness_[1]);
    std::swap(height_[0], height_[1]);
    std::copy(Broughness, Broughness + n, roughness_[1].begin());
    std::copy(Bformheight, Bformheight + n, height_[1].begin());
    seen_ = std::min(seen_ + 1, 2);
}

void RoughnessCycleWatch::endRun() const {
    if (!said_) return;
    logPrintf("Bed roughness: it alternated from step to step in %d steps, from step %d to step %d\n", cycleSteps_,
              firstCycleStep_, lastCycleStep_);
}
