// Water fraction of the slide block: per cell of the block a fill indicator
// Cwaterfrac from the horizontal pressure force on the column above the cell
// against the cell's own pressure, a water level per bed cell (Bwaterlevel)
// and a wet/dry state per cell (Cwet above 1 dry). An indicator above 1.1
// counts towards dry, below 0.9 towards wet. F 289 (1st) picks the routine;
// F 236 3rd and 4th values are the constants c3 and c4 of the indicator.
#pragma once

// Relaxed indicator (0.9 / 0.1) with a velocity term, smoothed with the
// east-west neighbours; Cwet counts one up or down per call; the level moves
// 10 % per call towards the top of the wet cells. Divides by F 17.
void waterFraction(int block);

// The indicator solved as an equation over the block (face coefficients of
// the U equation, Cf pointed at Cwaterfrac and restored, likewise Equation
// and the active cell range), then the level and the two-valued Cwet of
// waterFraction2.
void waterFractionSolve(int block);

// As waterFraction without the velocity term (0.95 / 0.05), a vertical
// difference blended with the second cells above and below, peaks capped at
// 0.525 x (west + east), columns made non-decreasing upwards; the level from
// the interpolated fill point; Cwet 0 below the level and 2 above.
void waterFraction2(int block);

// The indicator from the column pressure integrals of the east and west
// columns at the cell's level, without relaxation or smoothing; Cwet counts
// up by the indicator truncated to an integer. Divides by F 17 and needs
// Bwaterlevel.
void waterFraction3(int block);

// Pressure integral of the column from its top cell c down to the level W 1
// (3rd value): cells above that level add p x height, the cell across it
// adds (its top - x) x p, the first cell below it ends the walk.
double columnPressureIntegral(int c, double x);
