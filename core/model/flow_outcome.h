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

// What the last sediment run's flow did (core/morphology/step_flow_verdict.h
// records it at the run's end; the log has it in its summary line), for the
// windows' verdict. any is false while no sediment run has ended since the
// last flow run began (a run recording Running clears it), and for a run that
// solved no flow step.
struct SedimentFlowSummary {
    bool any = false;
    int solvedSteps = 0, aboveSteps = 0;  // steps whose flow ended above F 54
    double criterion = 0;                 // F 54
    int firstAboveStep = 0, firstAboveEquation = 0;
    double firstAboveResidual = 0;
    int dueSteps = 0, madeSteps = 0;  // surface updates due, made
    int farSteps = 0;                 // steps whose flow ended far above F 54 (core/morphology/step_flow_verdict.h)
    int farStep = 0, farEquation = 0;  // the largest of them
    double farResidual = 0;
};
void recordSedimentFlowSummary(const SedimentFlowSummary& summary);
SedimentFlowSummary lastSedimentFlowSummary();

// A halt point reached on a computation thread: the outcome becomes Halted
// with the point's number and status text (the last of them is kept).
void recordHalt(int point, const char* text);
int lastHaltPoint();           // 0 before any halt
std::string lastHaltText();

// Back to None with no halt (start of reading the control file).
void resetFlowOutcome();

// How the flow of one time step ended, for the sediment run that takes the
// step's flow (core/morphology/step_flow_verdict.h): the largest residual of
// the driver's last inner iteration with its equation (1 U ... 6 epsilon),
// and the surface updates the step's schedule made due and made. A due
// update whose flow is not below its residual limit (G 6 fifth value, F 224)
// is skipped. Written and read by the computation thread that runs the step.
struct FlowStepRecord {
    bool flowSolved = false;     // a driver gave the step a residual
    double residual = 0;
    int equation = 0;
    // The step's inner iterations and the largest residuals of the last
    // RecentIterations of them, [0] the last: how fast the flow still fell
    // when the step ended.
    static constexpr int RecentIterations = 5;
    int iterations = 0;
    double recent[RecentIterations] = {};
    double least = 0;            // the smallest residual of the step's inner iterations
    bool surfaceDue = false;     // an update of the surface was due in the step
    bool surfaceMade = false;    // and one was made
    double surfaceLimit = 0;     // the residual limit of the last gated update due (0: none)
    const char* limitName = "";  // its data set, "G 6" or "F 224"
};
// A new step: everything cleared.
void startFlowStep();
// A step of a sediment run whose flow is computed again (the first step on
// the bed's own roughness) keeps the surface update its first computation
// made: set before each computation of the step (false for the first), read
// by the drivers, which then make no second one. startFlowStep keeps it.
void setSurfaceMadeEarlierInStep(bool made);
bool surfaceMadeEarlierInStep();
// The largest residual of an inner iteration (the last one of the step counts;
// a residual that is not a number counts as above every limit).
void noteStepResidual(double residual, int equation);
// A surface update due: made or skipped by its residual limit (limitName
// empty for an update without one).
void noteSurfaceDue(bool made, double limit, const char* limitName);
const FlowStepRecord& flowStepRecord();
