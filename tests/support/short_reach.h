#pragma once
// A straight reach of 21 x 5 grid points (20 columns along, 4 across, 3 m
// wide each) with its bed falling evenly to the outlet: the sediment flume
// tests that compare runs of one reach at several settings build it here.
#include "support/case_folder.h"

#include <string>

struct ShortReach {
    const char* name;
    double dx, fall, depth, strickler, discharge;
    const char* sediment;  // the lines of the sand or gravel
};

// koosurf: the water surface parallel to the bed at the depth.
std::string shortReachKoosurf(const ShortReach& r);

// The grid, roughness, discharge and relaxation lines every run of the reach takes.
std::string shortReachLines(const ShortReach& r);

// The flow run's control: letters Y W H, the pressure rule with its
// reference column one in from the outlet, and the test's further lines.
std::string shortReachFlowControl(const ShortReach& r, const std::string& extra = "");

// The sand that left the reach ("Outflow ... kg" of the last continuity
// line); negative when there is none.
double shortReachOutflow(const std::string& log);

// The flow of a reach to convergence, then sediment runs on its surface
// (koosurf.t) and flow (result.end), each through kobru_run as a user runs it.
class ShortReachRuns : public CaseFolderTest {
protected:
    // False (with the run's output and log as a failure) when the flow did
    // not converge.
    bool flowRun(const ShortReach& r, const std::string& extra = "");
    // The sediment run of that control: its outflow, and its log in text.
    double sedimentRun(const std::string& control, std::string& text);

private:
    std::string surface_, result_;
};
