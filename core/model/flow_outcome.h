// How the last water-flow run ended: the one record that the headless driver
// turns into its exit status and that the windows show. Every flow driver and
// the sediment run's flow steps write it (core/flow/flow_run.h holds the
// rules); a halt point writes it with the point and its status text.
// Written by one computation thread at a time, read by any thread.
#pragma once

#include <string>

enum class FlowOutcome : int {
    None = 0,      // no flow run since the control file was read
    Running,       // a run is going, or it ended without any verdict of its own
    Converged,     // "Solution converged"
    Completed,     // a transient run (or a sediment run) went through its time steps
    NotConverged,  // a steady run stopped at its K 1 limit, or at another stop short of convergence
    Diverged,      // "Solution diverged"
    StoppedOnError,  // stopped early on another error (continuity, a vanishing diagonal, ...)
    Halted,        // held at a halt point (or at a pause point nobody can release)
    StoppedByUser,  // ended early by the user's Stop, with the files of a normal end
};

void recordFlowOutcome(FlowOutcome outcome);
FlowOutcome lastFlowOutcome();

// A halt point reached on a computation thread: the outcome becomes Halted
// with the point's number and status text (the last of them is kept).
void recordHalt(int point, const char* text);
int lastHaltPoint();           // 0 before any halt
std::string lastHaltText();

// Back to None with no halt (start of reading the control file).
void resetFlowOutcome();
