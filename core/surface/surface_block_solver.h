// The surface block solver (F 323 1) and the diagnostic of the level equation.
#pragma once

// Updates the water surface by the method of F 36 over the blocks of the
// two-dimensional level solution and finishes the update itself.
void surfaceBlockSolver();

// Writes warnings on suspicious columns of the assembled and solved level
// equation to the log; location tells the caller.
void checkSurfaceEquation(int location);

// Pins the reference columns and groups in the assembled column equation;
// for F 36 9 also adds the group inflows and outflows and raises the initial
// levels to the reference level.
void fixReferenceLevels();

// Pins the columns of every G 28 record to its stage-discharge level.
void ratingCurves();

// Wall-clock stamps (omp_get_wtime) of the last F 36 9 block solve: start of
// the update, before the line or block correction, before the solve, after it.
enum SurfaceSolverStamp { SolverStart = 0, BeforeCorrection, BeforeSolve, AfterSolve, SolverStamps };
extern double SurfaceSolverWall[SolverStamps];

// Forgets the once-per-run rating-curve warnings (a new case).
void resetRatingCurveNotes();
