// Helpers shared by the flow drivers: periodic tests, the report switch of an
// outer iteration, the wall-clock stamps, the chunk sizes of the parallel
// steps, the working relaxation factors from K 3 and the run statistics.
#pragma once

// True when n is a multiple of m (|fmod(n, m)| < 0.001); false when m is 0.
bool isMultiple(double n, double m);

// 1 when the driver suppresses the iteration report of this outer iteration.
extern int QuietIteration;

// QuietIteration for the current Iter: reports when F 1 is D or E, Iter <= 9,
// Iter = K 1, Iter <= 99 and a multiple of 10, a multiple of F 53, or (F 1 J,
// unless the driver has no such rule) a multiple of 100.
enum class HundredsWithJ { Report, Ignore };
void setReportSwitch(HundredsWithJ hundreds = HundredsWithJ::Report);

// Stamps WallStart[slot] with the OpenMP wall timer unless SlideMode is set.
void wallStamp(int slot);

// Cells and faces per OpenMP chunk of the active ranges (F 206 > 0).
extern int CellChunkSize, FaceChunkSize;
void setChunkSizes();

// The K 3 value of equation eq (1..6) as a relaxation factor: a 0 would be a
// division by zero, so it becomes the lower limit of the flow initialisation
// (0.001 for velocity and pressure, 0.01 for k and epsilon), with one warning
// per run and equation.
double relaxationFromK3(int eq);
// Forgets the warnings given (start of a flow run).
void resetRelaxationWarnings();
// The five working factors (VelocityRelaxation, InvRelaxU, PressureRelaxation,
// KinenRelaxation, EpsilonRelaxation) from K 3.
void setRelaxationFromK3();

// Inner iterations of the last outer iteration (also read by the sediment run).
extern int InnerIterationsDone;
// Scheduled surface updates refused by the F 224 rule.
extern int SurfaceUpdateFailures;
// Scheduled surface updates done (the sediment run reports both counts).
extern int SurfaceUpdates;
// Per triangle-cell code, how often the cell with the largest defect at the
// last inner iteration had that code.
constexpr int MaxTrekantCodes = 100;
extern int NoErrorsTrekant[MaxTrekantCodes];
// Run statistics, cleared while FlowInitialized is 0.
extern double SumMaxResidual;
extern int SummedOuterIterations, SummedInnerIterations;
void clearRunStatistics();

// F 17 a tenth of its first value while CellFirst lies beyond block 1 (F 289 5
// with F 336 1), else that value.
void setRangeTimeStep();

// Cpres = 9810 (z_surface - z_ref) in every wet column of block 1, z_ref the
// surface level at the middle of block 1's last grid line.
void hydrostaticPressure();

// Start of a time step (F 17 > 0): over CellFirst..CellLast the velocities, k
// and epsilon into their previous-step copies (the copies before those too
// with F 208), the F 50 constituents into Ccomp with F 62 1; then stimet
// advances by F 17.
void keepTimeStepFields();

// After an outer iteration with F 143: ItersSinceSurfaceUpdate grows by one,
// and every wet column of the ordinary blocks adds its top-cell pressure to
// the sums of the least-squares fit of the surface pressure against it.
void f143Sums();

// True for the F 36 methods whose surface update follows an outer iteration
// (2, 3, 4, 5, 7, 8, 9, 10, 21, 30).
bool scheduledSurfaceMethod(int f36);

// The F 1 Q error (logged, exit -5) and the F 308 warning (logged, the run
// goes on) at the start of a flow run.
void checkFlowRunOptions();

// Empties "timeo" at the start of a run (exit -3 when it cannot be opened).
void emptyTimeo();

// The water fraction of the slide block (block 2 when its record is the slide
// block, else block 1) by F 289 (1st): 0 waterFraction, 1 waterFractionSolve,
// 2 waterFraction2, 3 waterFraction3, other values nothing. Options 0 and 3
// divide by the time step: with F 17 <= 1e-8 they end the run with exit code
// 1, as does option 3 without the water level array of the slide block.
void slideWaterFraction();
// Calls of slideWaterFraction so far (tests of the drivers' schedule).
int slideWaterFractionCalls();

// At the last inner iteration: the shape code of DefMaxCell counted in
// NoErrorsTrekant (only for a cell that exists and a code inside the table).
void countDefectCellShape();

// End of an outer iteration: the run statistics and InnerIterationsDone, and
// with F 1 D the average line unless QuietIteration is set.
void addRunStatistics(double iterRes, int innerMade);

// The pressure rule's update on its G 6 schedule (F 36 0, G 6 first value
// above 0, K 2 second value 1, Iter a multiple of K 1's second value), asked
// after every inner iteration with its largest residual; true when the update
// is to be made now, noted in the step record (core/model/flow_outcome.h). A
// flow run makes it at every inner iteration of a due outer iteration whose
// flow is below G 6's fifth value. A step of a sediment run makes it once, at
// the first inner iteration of the due step whose flow is below that limit:
// made at each of F 33's inner iterations, the updates of one step took the
// surface nearly all the way whatever G 6's fourth value (0.3 and 1.0 ended
// 12 micrometres apart on a reach asked to fall 127 mm), where a flow run's
// update moves it by that share. `madeInStep` carries the step's update over
// its inner iterations: false at the start of every outer iteration; a
// step whose flow the sediment run computes again keeps its first update
// (surfaceMadeEarlierInStep, core/model/flow_outcome.h).
bool pressureRuleUpdateNow(double residual, bool& madeInStep);

// The surface updates after an outer iteration (F 36). The scheduled methods
// update when the iteration residual is below F 224, or with a negative F 224
// when MaxResidual[4] < 0.001, or with F 308; otherwise SurfaceUpdateFailures
// grows by one. The main loop's rule also honours F 432 and SlideMode,
// always updates for F 36 3 and takes the F 481 reference pressure out first.
// A step of a sediment run computed again after its update was made
// (surfaceMadeEarlierInStep) makes none.
enum class SurfaceRule { MainLoop, NewDriver };
void surfaceUpdates(double iterRes, SurfaceRule rule);

// End of a flow run: the working factors from K 3, F 113 as read, FlowRunning 0.
void endOfRunRestore();
// The second and fifth F 159 integers and F 168 as read (a flushing restart
// may have changed them).
void restoreFlushedSettings();
