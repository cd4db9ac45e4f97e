// The convergence verdict of a flow run whose water surface moves during the
// run. The flow converges on the surface it is given; that surface is the
// steady one only when the updates made from the converged flow have stopped
// moving it. So such a run reports "Solution converged" only when, with the
// flow converged:
// - the last surface update was made on a converged flow and the case (data
//   sets, discharge groups, grid levels and plan positions) is as it was then;
// - the updates' moves are falling and what they still leave to go is below
//   the tolerance at every wet grid point: the last move m times r / (1 - r),
//   r the larger of the ratios of the last three moves (the sum of the moves
//   still to come when they keep falling at that ratio); a move below a
//   ten-thousandth of the tolerance counts as none. That holds for the
//   largest move and for every grid point that moved by a twentieth of the
//   tolerance or more at one of the last two updates, by its own signed
//   moves: a point far from the one
//   that moves most (a reach's inlet, with the reference cell at the outlet)
//   answers late, turns back or falls more slowly, and the largest move's
//   ratio would leave it short of where it goes;
// - for the scheduled methods (the pressure rule F 36 0, 2, also under its
//   limits F 132 and F 148; the uniform shift F 36 3; the level equations
//   F 36 4, 7, 8, 9, 10, 21; the backwater profile F 36 30; with or without
//   F 323 1), every wet grid point lies within the tolerance of the level
//   the converged flow's pressure asks for: a method that leaves the surface
//   where it started, or settles it elsewhere, does not converge.
// Until then the run goes on to the next scheduled update.
//
// The surface methods and their schedules are not changed here: only the
// verdict waits for them. The verified state outlives the run, so a re-run
// of an unchanged case that is still converged stops at its first iteration;
// an edited discharge, level, grid point or data set asks for new updates.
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

// The distance every wet grid point of a converged run may still lie from
// where its surface updates are going: 1 mm, at most a hundredth of the mean
// water depth.
double surfaceTolerance();

// The start and end of a run of its own whose surface moves: from the start
// the convergence tests ask surfaceAllowsConvergence. The start logs the
// tolerance and what it bounds. Called by FlowRunScope::watchSurface.
void startSurfaceWatch(SurfaceSchedule schedule = SurfaceSchedule::MainLoop);
void endSurfaceWatch();

// A surface update of the flow loop. `flowResidual` is the largest residual of
// the flow the update is made from. Runs `update` and records how far it
// moved the surface.
void beginSurfaceUpdate(double flowResidual);
void endSurfaceUpdate();
template <class Update>
void watchedSurfaceUpdate(double flowResidual, Update&& update) {
    beginSurfaceUpdate(flowResidual);
    update();
    endSurfaceUpdate();
}

// The lines the watch would say at every update, said once and counted
// since (the wait of a converged flow for the next update, for the reason
// said before; an update that moved the surface by the move said before):
// one line with the counts, before the run's verdict, and before another
// reason or move is said. Nothing when none was counted.
void logRepeatedSurfaceLines();

// For the convergence test of a flow that has converged: true when the
// surface is not watched, or has settled (above), or was verified and the
// case is unchanged since. When false the run goes on; the first such
// iteration after an update says so, and why, through the caller's log.
class LogScope;
bool surfaceAllowsConvergence(LogScope& log);

// The flow converged at this iteration and its surface waits for an update,
// but the next update on the schedule (K 1 2nd for the pressure rule, F 105
// for the scheduled methods) lies past the last iteration of the run (K 1
// 1st): iterating on to K 1 would change nothing but the time spent.
// surfaceAllowsConvergence then logs it in place of the wait; the driver
// ends the run after the iteration, as at its K 1 limit (not converged,
// naming the surface).
bool surfaceWaitsInVain();

// The not-converged line of a run that ends at its K 1 limit with the flow
// converged (`residual` below the convergence limit) but the surface not
// settled: fills text, naming the surface method and what keeps it from
// settling (a pressure-rule limit that holds a grid point from its level
// named), and returns true. With the flow not converged (`equation` the
// slowest to settle) and the surface updated on a regular interval to the
// end, its last move within the tolerance, and never on a converged flow:
// the line names the interval and where the surface stands against the
// level the pressure of that flow asks for. Either way, when the grid's
// layer count changed back and forth with the updates (at three or more of
// the last eight, columns at a boundary between two layer counts gaining a
// layer at one rebuild and losing it at the next), the line names that
// instead (after the judgement, when the flow converged): the columns, the
// cell counts, the depth the layers are counted from and the F 209 that
// fixes it. Flips on the way to a surface that settles are not said (the
// deep start of a 500 m reach flipped at three of eight updates before it
// converged). False when the surface is not what held the run.
bool surfaceNotSettledLine(int iterations, double residual, int equation, char* text, std::size_t size);

// The not-converged line of a run whose flow diverged after a surface update
// made on the converged flow: the update, its move, how far the surface
// stood from the levels the converged flow asked for, and what to change.
// False when the last update was not made on a converged flow.
bool surfaceUpdateDivergedLine(int iterations, double residual, int equation, char* text, std::size_t size);
// For a not-converged line that names no surface (the flow's own, with where
// its residual is held): the line that says where the surface stands against
// the level the pressure of the flow as it ended asks for, computed now.
// False when the method is not held to that level or it is not known.
bool surfaceGapLine(char* text, std::size_t size);

// The last update of the water surface in the run the verdict watches: its
// iteration, the largest move (m), the grid point that moved most and the
// surface tolerance (m). False when the surface is not watched or was not
// updated in the run.
struct SurfaceMove {
    int iteration = 0;
    double move = 0, tolerance = 0;
    int i = 0, j = 0;
};
bool lastSurfaceMove(SurfaceMove& move);

// For benchmarks that carry a converged run on: while held, the verdict never
// lets a watched run converge, so it goes on to its K 1 limit.
void holdSurfaceVerdict(bool hold);
