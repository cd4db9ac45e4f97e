// The flow drivers: each runs one water-flow computation (outer iterations or
// time steps) on the current grid and returns when it has ended. Which one
// runs is chosen by F 328, F 170, F 68 and F 152.
#pragma once

// The result of a driver that found no grid to compute on (it has logged
// "Error: no grid in memory, the water flow is not computed").
constexpr int FlowNoGrid = -1;

// True when a grid with cells and its flow arrays exist.
bool flowGridInMemory();

// The main driver (status " MB-Flow %d %d"); writes its result files on
// convergence. Ends the process with -5 when the F 1 Q option is given.
// Returns FlowNoGrid without a grid, else 0.
int WaterSolve();
// Test hook: when set, WaterSolve calls it instead of computing, so that the
// callers' sequence can be checked without a grid (nullptr: compute).
void setWaterSolveObserver(void (*observer)());
// Test hook: when set, WaterSolve calls it at the end of every outer
// iteration (a time step of a transient run), after the surface update, so
// that a test can follow a run step by step (nullptr: none).
void setOuterStepObserver(void (*observer)());

// The fast coupled driver of F 170 > 0.
int watersolve_fast();

// The driver of F 328 = 1: the iterations of WaterSolve around the equation
// routines momentumEquations, pressureCorrection and turbulenceEquation.
// Ends the process with -5 when the F 1 Q option is given. Returns
// FlowNoGrid without a grid, else 0.
int WaterSolveNew();

// The multi-level driver of F 152 > 0: WaterSolve on the coarse grid levels
// (appended by add2DBlocks when missing) from the coarsest to the grid
// itself, each coarse solution carried to the finer level as a correction.
// K 1 rounds (20 in a sediment run). Returns FlowNoGrid without a grid or
// when the levels at the end of the block table do not match F 152, else 0.
int WaterSolveMultiLevel();

// Test hooks as setWaterSolveObserver, for the two drivers above.
void setWaterSolveNewObserver(void (*observer)());
void setWaterSolveMultiLevelObserver(void (*observer)());

// Depth-averaged flow on the 2D block, then the hydrostatic 3D flow (F 68 = 1).
int WaterSolveHystat();

// Depth-averaged flow on the 2D block (F 68 = 3).
int WaterSolve2D();
