// Multigrid levels and the multigrid correction.
#pragma once

// Builds the coarse levels after the grid cells: MGLevelCount, MGLevelRecord,
// the level records after record NoBlocks, MGcell, MGLink and the coarse
// cells' links. Ends the process when the cell capacity (-1) or the G 1 sizes
// (-44) are too small.
void buildMultigridLevels();

// Corrects Cf of the equation in the context from the coarse levels:
// replaces the pressure correction's column values by the level-1 values, or
// adds the level-1 correction of the residual (equations 1, 2, 3, 5, 6, F 153
// 1); ends with the F 344 line solve. Nothing before the levels are built.
void multigridCorrection();

// Symmetric Gauss-Seidel on the horizontal equations over first..last
// (one pass with F 137 > 0); Jacobi pairs on the threads for F 164 27, and
// for 29, 30, 33 on ranges above 300 cells.
void symmetricGaussSeidel2D(int first, int last, int sweeps);

// The same sweeps on first..last cut into `chunks` chunks dealt to the
// threads (one parallel region); each chunk is swept in place and reads its
// neighbours' cells while they change (relaxed accesses). Nothing for
// chunks <= 0.
void symmetricGaussSeidel2DChunks(int first, int last, int chunks, int sweeps);

// Lets the once-per-run warnings of the correction be written again.
void resetMultigridWarnings();
