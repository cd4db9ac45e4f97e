// The convergence monitor of the flow drivers: reduces the six residuals to
// ResMax after every inner iteration, writes the iteration report to "ravavu"
// and "zembar", and decides whether the run goes on, has converged, has
// diverged, must restart from a safe state (flushing) or broke continuity.
#pragma once

#include "core/model/continuity_defect.h"  // Cont, DefMax, DefMaxCell of the pressure correction

// A steady run has converged once its largest residual is below this.
constexpr double ConvergedResMax = 0.001;

// Largest residual of the last call and of the call before; kept between runs.
extern double ResMax, ResMaxPrevious;
// The equation that holds ResMax (the first of equal ones; 0 when all are 0).
extern int ResMaxEquation;
// Flushing restarts of the current run (TotalFlushings, run_state.h, counts
// those of the program run).
extern int RunFlushings;

// Water account of a transient run. startStepWaterAccount keeps the water
// volume of the active cells when a time step starts; unstoredInflow is the net
// inflow (kg/s) the cells have not stored since then: Cont in a steady run,
// Cont minus 1000 x the volume change over F 17 in a transient one.
void startStepWaterAccount();
double unstoredInflow();
// Whether the inflow of this iteration breaks continuity (F 36 0, F 85 0):
// inflow that differs from outflow and is not stored either. A balanced
// transient run whose surface swings (the pressure rule moves it without a
// water account) is let go on, as a steady run with balanced inflow is.
bool continuityBroken();

// The line after a continuity stop or a divergence that says what happened
// and what to change: a discharge group without a wet face, the storage of a
// transient surface, the time step or the relaxation. It ends the log. The
// divergence's line is the one advice both programs give (the windows show
// the log's lines): a surface that jumped in its last update far beyond its
// tolerance is named as the cause (a lower K 3 will not help), else the
// relaxation to lower is worked out from the case's own K 3, or said to be
// strong already; a steady run may also start from a surface nearer the
// settled one.
class LogScope;
void continuityAdviceLine(LogScope& log);
void divergenceAdviceLine(LogScope& log);

// The depth-averaged drivers have no continuity stop: a discharge group that
// carries water but has no wet face (its side above the start surface, its
// levels below the bed) ends their flow before it starts, with the line the
// 3D flow's continuity stop gives at its first iteration. True when it did
// (the outcome StoppedOnError, ErrorBreak 1).
bool dryDischargeGroupStop();
// That line again ("The flow stopped ..."), for a run that writes its files
// after the stop and must end with why; false when every group that carries
// water has a wet face.
bool dryDischargeGroupLine(LogScope& log);

// The largest of MaxResidual[1..6] after every value below 1e-90 has been set
// to 0, and the first equation holding it (0 when all are 0). A residual that
// is not a number wins over any number, so that it cannot pass a test.
double largestResidual(int& equation);

// The P 11 line of an iteration report: 1 the amount of constituent 1 (F 50 at
// least 2), 2 the mean surface concentration of constituent 0 (F 50 at least
// 1), 3 the speed of the mean top-cell velocity, 4 the grid counts, and with
// WithShearProfile 5 the bed-shear table of the bottom cells.
enum class P11Lines { UpToCounts, WithShearProfile };
class LogScope;
void p11Lines(LogScope& log, P11Lines lines);

// Called after the equations of inner iteration m (1-based). Returns 1 when the
// run must stop at once (converged, diverged, continuity error, debug stop),
// after recording that verdict as the flow outcome (the debug stop counts as
// not converged).
int watersolver(int m);

// Restart n of the run: the fields back to a safe state and one numerical
// setting changed by n.
void flushSolution(int n);
