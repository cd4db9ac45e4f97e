// The frame of one water-flow run as the outcome record sees it
// (core/model/flow_outcome.h). The convergence tests record their verdicts as
// they stop a run; a run that ends without one is judged by its scope: a
// steady run has stopped short of convergence (its K 1 limit), a transient run
// has gone through its time steps. Nested runs (the levels of the multi-level
// driver, the flow steps of the sediment run) leave the judgement to the run
// around them.
#pragma once

enum class SurfaceSchedule;

class FlowRunScope {
public:
    // ownRun: the driver runs as a run of its own (not as a step of a
    // sediment run or a level of another driver); steady: no time step.
    FlowRunScope(bool ownRun, bool steady);
    // When this scope owns the outcome and no verdict was recorded: a steady
    // run writes "Solution not converged after %d iterations, largest residual
    // %e for equation %d" to the log and the status line and records
    // NotConverged; a transient run records Completed. A scope left by a
    // fatal error that the windows unwind records StoppedOnError.
    ~FlowRunScope();
    FlowRunScope(const FlowRunScope&) = delete;
    FlowRunScope& operator=(const FlowRunScope&) = delete;

    // True when this scope judges the run (a run of its own, not nested).
    bool owner() const { return owner_; }
    // The run ends early on an error of its own (no convergence test spoke):
    // the owner records StoppedOnError unless a verdict or a halt is recorded.
    void stoppedOnError();
    // The figures of the not-converged line when they are not the convergence
    // monitor's (Iter, ResMax, ResMaxEquation).
    void setFigures(int iterations, double residual, int equation);
    // A run of its own that can converge and whose surface the driver moves
    // (core/flow/surface_verdict.h): its convergence waits for the surface,
    // and its not-converged line says when the surface was what held it.
    void watchSurface(SurfaceSchedule schedule);
    // True after watchSurface took the run on.
    bool watching() const { return watching_; }
    // Called at the end of an outer iteration: true when the watched run's
    // flow converged in it and no surface update comes before the run's last
    // iteration (surfaceWaitsInVain; the log says why); the driver then ends
    // the run as at its K 1 limit. The result files that P 10 or P 15 would
    // still have written before K 1 are written then, once.
    bool waitsInVain() const;
    // The driver starts an outer iteration; last: the run ends after it
    // unless a test stops it first (the K 1 limit). Only there can the
    // not-converged line be due, so a steady run of its own keeps the places
    // of the largest residuals (core/linsolve/residuals.h) in that iteration
    // alone; the other iterations measure without them. Nested runs leave
    // the places to the run around them.
    void startOuterIteration(bool last);

private:
    bool owner_;
    bool steady_;
    bool watching_ = false;
    bool figuresSet_ = false;
    int iterations_ = 0;
    double residual_ = 0;
    int equation_ = 0;
};

// The user's Stop (StopRequested), read by a run once per outer iteration or
// time step. True once per request: it clears the request, writes "Run stopped
// by the user at iteration N, time T s" to the log and the status line and
// records StoppedByUser; the caller then ends the way a normal end does.
bool takeUserStop();

// The check of a flow driver's outer iteration: when run owns the outcome and
// the user asked to stop (takeUserStop), writes the result files a converged
// run writes and returns true; the driver then returns as at its end.
bool userStopEndsRun(const FlowRunScope& run);
