// Grid-point level updates of the level blocks after, or instead of, the
// solution of a column equation.
#pragma once

// The pressure rule of F 36 0 and 2: every grid point moves by G 6 (4th)
// times its pressure-head mismatch against the reference(s).
void levelsFromPressure();

// Spreads the solved correction Cf to the grid points by flow-direction
// weights (F 282 non-zero).
void levelsFromCorrection();

// Lifts the levels at dry edges towards which water flows (F 229).
void raiseEdgeLevels();

// Keeps the solved correction per water column for the pressure-correction
// source (F 271 3 and 4).
void relaxLevelCorrection();
