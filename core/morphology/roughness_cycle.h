// A bed roughness that alternates from step to step. With the bed roughness
// from the bed forms (F 90 3 to 6) the flow of a step sets the transport
// stage, the stage the dune height, the dune height the roughness of the
// next step's flow: above a stage of 25 the dunes vanish, the next flow is
// smoother, its stage lower, and the dunes return. On a river reach that
// loop can settle into a two-step cycle in which neither flow is the river's
// and the run ends on one side of it or the other by the parity of K 1. The
// watch compares each bed cell's roughness (`Broughness`) and bed-form height
// (`Bformheight`) over the last three steps and says in the log, once per
// run, when a tenth of the wet bed cells or more have alternated for three
// steps running, with the settings that damp the cycle; the end of the run
// says in how many steps it alternated.
#pragma once

#include <vector>

class RoughnessCycleWatch {
public:
    // After the step's bed concentrations have set the roughness and the
    // bed-form height of the bed cells.
    void afterStep(int step);
    // The line of the end of the run (nothing when the cycle was not said).
    void endRun() const;
    // Steps in which the roughness or the bed-form height alternated.
    int cycleSteps() const { return cycleSteps_; }
    // The cycle was said in the log.
    bool said() const { return said_; }

private:
    // A bed cell's value over the last three steps alternates: it jumps by
    // at least half the larger value one way, then back to within half the
    // jump of where it was.
    static bool alternates(double a, double b, double c);

    std::vector<double> roughness_[2], height_[2];  // the two steps before
    int seen_ = 0;          // steps kept (0 to 2)
    int running_ = 0;       // steps running in which it alternated
    int cycleSteps_ = 0, lastCycleStep_ = 0, firstCycleStep_ = 0;
    bool said_ = false;
};
