// Grid-point level updates from a solved level correction.
#pragma once

// Spreads the solved correction Cf to the grid points by flow-direction
// weights (F 282 non-zero).
void levelsFromCorrection();

// Lifts the levels at dry edges towards which water flows (F 229).
void raiseEdgeLevels();
