// The convergence verdict of a flow run whose water surface moves during the
// run. The flow converges on the surface it is given; that surface is the
// steady one only when an update made from the converged flow leaves it
// where it was. So such a run reports "Solution converged" only when the
// last surface update was made on a converged flow, moved the surface by less
// than the tolerance, and the case (data sets, discharge groups, grid levels)
// is as it was then; until then it goes on to the next scheduled update.
//
// The surface methods and their schedules are not changed here: only the
// verdict waits for them. The verified state outlives the run, so a re-run
// of an unchanged case that is still converged stops at its first iteration;
// an edited discharge, level or data set asks for a new update.
#pragma once

#include <cstddef>

// Which driver's schedule moves the surface (the drivers call the surface
// methods under slightly different rules).
enum class SurfaceSchedule { MainLoop, NewDriver, FastDriver };

// True when the driver's surface methods move the surface in a run of the
// current case: the pressure rule on its G 6 schedule (F 36 0, K 1 2nd), the
// scheduled methods (F 36 2-5, 7-10, 21, 30 every F 105 iterations), the
// top-cell levels (F 36 1, 11-19) and the level change (F 36 50). F 36 6
// ends the run at its update and is not watched.
bool surfaceMovesDuringRun(SurfaceSchedule schedule);

// The largest distance an update may move the surface for the run to count as
// converged: 1 mm times the surface relaxation G 6 (4th, where it is below 1)
// for the methods of the surface update (F 36 0 and the scheduled ones), 1 mm
// for the others; at most a hundredth of the mean water depth.
double surfaceTolerance();

// The start and end of a run of its own whose surface moves: from the start
// the convergence tests ask surfaceAllowsConvergence. The start logs the
// tolerance. Called by FlowRunScope::watchSurface.
void startSurfaceWatch();
void endSurfaceWatch();

// A surface update of the flow loop. `flowResidual` is the largest residual of
// the flow the update is made from. Runs `update` and records how far it
// moved the surface; an update made on a converged flow that moved the
// surface by less than the tolerance verifies the surface.
void beginSurfaceUpdate(double flowResidual);
void endSurfaceUpdate();
template <class Update>
void watchedSurfaceUpdate(double flowResidual, Update&& update) {
    beginSurfaceUpdate(flowResidual);
    update();
    endSurfaceUpdate();
}

// For the convergence test of a flow that has converged: true when the
// surface is not watched, or verified and the case unchanged since. When
// false the run goes on; the first such iteration after an update says so
// through the caller's log.
class LogScope;
bool surfaceAllowsConvergence(LogScope& log);

// The not-converged line of a run that ends at its K 1 limit with the flow
// converged (`residual` below the convergence limit) but the surface not
// verified: fills text, naming the surface method and what its last update
// did, and returns true; false when the surface is not what held the run.
bool surfaceNotSettledLine(int iterations, double residual, char* text, std::size_t size);
