// Water levels from a backwater computation along block 1.
//
// Block 1 is taken as a channel whose i direction runs downstream: the grid
// lines i = istart - 1 .. iend cross it and the points j = jstart - 1 .. jend
// of a line span one cross-section. The profile is a standard step of a
// uniform-flow friction law (Strickler, only the bed forms the perimeter),
// from the downstream line upstream.
#pragma once

// Computes the water level of every grid line of block 1 upstream from the
// downstream level (GlobZRef, else W 1 3rd) and the discharge (group 1, else
// W 1 2nd), writes BackwaterLevelDrop and, with F 36 30 or F 343 30, the
// levels into zval and, per column, into the field Cf designates. With
// F 475 > 0 the Strickler coefficient comes from d90 (recomputed into Bd90
// at the first iteration). The result is not used.
int backwaterLevels();

// Froude number of the cross-section between grid lines row - 1 and row of
// block 1 for discharge q (m3/s) and water level z. A point exactly at z is
// dry. 0 when the section lies outside the grid.
double sectionHydraulics(int row, double q, double z);

// d90 of one bed composition: shares[k] and diameters[k], k = 1 .. n, the
// coarsest first. Half of each share is added from the finest up until the
// sum passes 0.9; the diameter is interpolated between that fraction and the
// next finer one (the coarsest when all are passed, the finest when its
// first half already passes 0.9).
double d90FromFractions(const double* shares, const double* diameters, int n);
