// Solvers of the depth-averaged (2D) level equation, held at the bottom cell
// of every column.
#pragma once

// Solves the level equation with the variant given by `variant`.
void solve2DEquation(int variant);
void multigrid2D();
void multigrid2DFixedCells();
// Line corrections of the level equation.
void blockCorrection2D();
void lineCorrectionLevels();
