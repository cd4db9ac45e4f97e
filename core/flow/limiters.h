// Limiters of the pressure and the flow around the flow correction, for
// coarse, shallow or steep grids. Serial single passes over the active ranges
// (CellFirst..CellLast, FaceFirst..FaceLast, BedCellFirst..BedCellLast);
// nothing is allocated.
//
// Order in the flow loops: solve equation 4, supercriticalPressure (F 93
// given), pause point 3, correctFlow, correctCornerFlow, pause point 4;
// clipPressure from the water-surface step and at the end of partitioned runs
// (F 316 8).
#pragma once

// Called when F 93 was given: in every column whose mean horizontal speed u_m gives a Froude number
// above 1 (u_m^2 > 9.81 h, h = 2 sum Ckdist) the pressure and the correction
// Cf become their column means. A column at rest is never supercritical.
void supercriticalPressure();

// Three independent limits, in this order:
//  F 136 > 1e-20: a single-cell column with at most two lateral neighbours
//    keeps its water-surface slope to the most similar neighbour (smallest
//    pressure difference; on a tie the first of w, e, s, n) within F 136.
//  F 203 1, 2, 3: Czvel of the two cells of every face between stacked cells
//    and the face's flux are clipped to a limit from the horizontal speeds.
//  F 550 1: a cell of no discharge group from which water only leaves (or
//    none moves) gets the flux of its first side with a neighbour (order s, w,
//    n, e, b, t) multiplied by -0.01; at the last inner iteration (second F 33
//    value) with the F 1 letter K each reversal is logged.
void correctCornerFlow(int innerIteration);

// Called when F 316 is 8: every cell pressure above x + 9810 becomes x, x the pressure of the
// lowest cell of column (istart of block 1, j), j the first F 317 entry.
// Without F 317 nothing changes; a j outside 1..nj or a dry reference column
// is noted in the log once and changes nothing.
void clipPressure();

// Forgets the once-per-run log notes (a new case starts).
void resetLimiterNotes();
