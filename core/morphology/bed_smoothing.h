// Smoothing of the bed that the cell-by-cell bed change leaves rough: the
// first value of F 144 picks the rule, its second value is the strength.
#pragma once

// Runs the F 144 rule once over every bed block (kind 0, derived 0, active 1).
// Rule 5 spreads the pending change Bedmove and is called before the grid
// levels move; the others move the bed levels zval[p][q][1] (rules 6 and 9 to
// 14 also the bed-change field Surfaces[1]). Options without a bed rule do
// nothing.
void smoothBed();

// Lets the next call warn again about missing column hydraulics arrays (the
// warning is written once per run).
void resetBedSmoothingWarning();
