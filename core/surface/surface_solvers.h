// Further surface solvers: the simple pressure-head solver (F 323 2), the
// water-level equation (F 36 10) and the depth continuity (F 36 5, 6).
#pragma once

// Moves every grid point of block 1 by a tenth of the mean pressure head of
// the top cells around it and finishes the update itself.
void surface3();

// Solves a 2D equation for the water level of every column with the
// reference column cRef (its lowest cell) at zRef and moves the grid points.
// Returns the last level set.
double waterLevelEquation(int cRef, double zRef);

// Solves a continuity equation for a level change per column from the face
// fluxes and moves every grid point by the mean change around it. Returns
// the last level set.
double depthContinuity();
