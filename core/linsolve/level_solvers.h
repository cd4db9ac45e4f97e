// Solvers of the depth-averaged (2D) level equation: one value per grid
// column, assembled in the ordinary equation arrays at the column's bottom
// cell (corner coefficients of the nine-point stencil in Caee north-east,
// Cass south-east, Cann north-west, Caww south-west).
#pragma once

// Solves the level equation of the blocks with G 26 flag 1 (derived 0):
//   4   five-point, up to F 239 (2nd) symmetric sweeps, mean-change stop F 345;
//       a 2D multigrid pass first for F 168 > 0 and F 343 > 2
//   43  as 4, every value raised to Bsurfaceestimate; multigrid2D first for
//       F 168 > 0 and (F 239 (2nd) <= 9 or F 343 = 3)
//   8   nine-point, exactly F 239 (1st) sweeps of four column orders
//   83  as 8 with the Bsurfaceestimate bound
//   42  five-point, exactly three sweeps, i descending, j up then down
// then, for F 371 (1st) >= 1, raises the columns of block 1 to Bsurfacework.
// Any other variant applies only that bound. Called outside parallel regions.
void solve2DEquation(int variant);

// Sweeps made by the last solve2DEquation call (0 when it only applied the
// bound).
int levelEquationSweeps();

// Starting field from the multigrid levels: the column equations copied into
// level 1, summed into the coarser levels, solved from the coarsest down and
// written into the bottom cells. The fixed-cells form (F 36 9, F 486 0) keeps
// the current values as the starting guess, takes pinned cells out of the
// coarse equations and, for F 343 3, ties the levels to the F 91 column.
void multigrid2D();
void multigrid2DFixedCells();

// Line corrections of block 1 along its i lines: blockCorrection2D adds one
// correction per line (Thomas algorithm on the line-summed residuals, in
// CoupleA/CoupleB); lineCorrectionLevels overwrites the field by a 1D solution
// of the line-summed equations, solved on merged line levels.
void blockCorrection2D();
void lineCorrectionLevels();

// The diagnostic of the assembled level equation (location 8 before, 9 after
// the multigrid pass of variant 4, with F 369 1). The surface subsystem
// installs it; until then nothing is called.
void installLevelEquationCheck(void (*check)(int location));

// Slot ranges of the line levels of grid lines first..last: level 0 is
// first..last, each coarser level follows the previous one with half its
// lines. Returns the number of levels written (at most maxLevels, level 0
// included).
struct LineLevelRange {
    int first, last;
};
int lineLevelRanges(int first, int last, LineLevelRange* levels, int maxLevels);

// Let the once-per-run warnings of these solvers be written again: all of
// them, and those of the multigrid pass and the line corrections alone.
void resetLevelSolverWarnings();
void resetLevelMultigridWarnings();
void resetLineCorrectionWarnings();
