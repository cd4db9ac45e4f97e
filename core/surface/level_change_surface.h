// Level-change surface algorithm (F 36 = 50): the surface follows the mass
// that reaches the top layer of each water column. Inside the flow iteration
// the change of every column of block 1 over one time step is accumulated in
// Csurfacework; every F 105 iterations the grid points move by the changes of
// the columns around them and the grid is rebuilt under the new surface.
#pragma once

// At the last inner iteration: per column of block 1, Csurfacework grows by
// the change the flux into its top cell gives over one time step, and a
// level-change equation is written at the column's lowest cell (Caw, Cae,
// Cas, Can by froudeUpwindWeight, Cap their sum plus the storage term). The
// pressure-correction assembly reuses those arrays right after; the
// accumulation is what the surface relies on.
void levelChangeEquation();

// A transient run of F 36 50 with the top-cell storage of F 419 2 carries a
// flood wave: the pressure correction lets the top cells store water, and a
// column's level change is the water its top cell stored since the time step
// began, the rise of the top cell's pressure over 9810 Pa/m. The surface is
// then closed to flow (the level moves instead), so that no water leaves
// through it unaccounted. The flux under the top cell, the rule otherwise,
// is not zero in a converged steady flow wherever the velocity profile
// changes along the flow, and no pressure pushes a raised column back.
bool levelFromTopCellPressure();
// Keeps each column's top-cell pressure at the start of a time step.
void keepStepStartTopPressures();
// Csurfacework of every column: its top cell's pressure rise since the step
// began over 9810 Pa/m (0 for a column unknown at the step start).
void levelsFromTopCellPressure();
// The same rise for column (bed cell) b alone, in m.
double storedLevelRise(int b);

// Coefficient of a side with inflow q (kg/s, positive into the column) for a
// column of Froude number Fr: 0.05 |q| plus the upwind part 0.95 q (outflow
// for Fr <= 1, inflow above), faded linearly to 0 towards Fr = 1 between 0.5
// and 1.5.
double froudeUpwindWeight(double q, double Fr);

// Level change (m) of bed cell b over one time step when x kg/s enter its
// top cell from below: x 0.001 F 17 / Barea[b] (0 for a column without area).
double levelChangeCell(int b, double x);

// Moves every grid point of the ordinary blocks by the accumulated changes of
// the columns around it (F 58 4th value: up to 1 the plain mean, 2 weighted by
// pointUpwindWeight, else none), smooths with F 154 1 and rebuilds the grid
// when F 37 is 0 or F 166 is 1 (the rebuild clears Csurfacework; without it
// the changes keep accumulating).
void surfaceFromLevelChange();
// Calls of surfaceFromLevelChange so far (tests of the drivers' schedule).
int surfaceFromLevelChangeCalls();

// Weight of column cell c (its lowest cell) at grid point (i, j): the
// upstream weight 0.5 (1 - cos), cos between the cell's plan velocity and the
// direction to the point, below Froude number 0.5; the downstream weight
// above 1.5; linear between.
double pointUpwindWeight(int c, int i, int j);
