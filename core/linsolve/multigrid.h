// Multigrid levels and the multigrid correction.
#pragma once

// Builds the coarse levels, their cells and the links to the grid cells.
void buildMultigridLevels();

// Corrects Cf of the equation in the context from the coarse levels.
void multigridCorrection();

// Symmetric Gauss-Seidel on the coarse equations over first..last.
void symmetricGaussSeidel2D(int first, int last, int sweeps);
