// Smoothing of the wet edge of a new grid.
//
// A grid whose columns are either wet or dry draws the shore line as a
// staircase along the grid lines. After all blocks are built these passes move
// the corner points of the edge cells so that the edge follows the estimated
// water line: a dry corner slides along a cell side to where the depth reaches
// the dry threshold, or the outer corner of a corner column is cut, collapsed
// onto a neighbouring corner (a triangle cell) or pulled inwards.
//
// Only the unstructured points (Px, Py, Pz) and Ctrekant change; Xgrid, Ygrid
// and zval stay (except the F 102 2 water-level pre-pass of moveEdgeCorners),
// so every generation smooths again from the grid-line positions. The passes
// keep no state and run serially: later columns read points that earlier ones
// moved.
//
// Columns (i, j) have corners 1 (i-1, j-1), 2 (i, j-1), 3 (i, j), 4 (i-1, j);
// a corner's depth is zval[nk] - zval[1] at its grid point. Each pass visits
// the blocks that are not depth-averaged layers (kind 1), j outer and i inner,
// and treats only columns with activeij > 0.
#pragma once

// The dry threshold by F 102: 1 or 4 the F 94 1st value, 3 the 2nd value,
// 0 none (0), any other value half the 1st value.
double dryThreshold();

// The whole sequence a generator runs once after all blocks are built, when
// F 64 is 2, 3, 4, 11, 12, 13, 30..40 or above 99, Cbedcell exists and
// F 102 > 0: moveEdgeCorners (F 533 > 0), the smoother of F 493,
// markCornerCells (F 235 > 0), restoreInflowEdge (F 390 1).
void smoothWetEdge();

// Gives corner `corner` (1..4) of the column whose lowest cell is `bottom`
// the plan position (x, y): the corner's bottom point in the lowest cell and
// its top point in every cell of the column.
void moveCornerLine(int bottom, int corner, double x, double y);

// Slides dry corners along the sides of edge columns towards the wet corner
// at the other end (by at most F 89 of the side); F 159 5th 6 adds four
// collapse cases; F 102 2 first raises the water levels to bed + F 94 1st.
void moveEdgeCorners();

// F 493 0: treats at most one outer corner per column (collapse onto a
// neighbouring corner or pull towards the opposite one), with the F 235,
// F 245 and F 391 level and marking rules.
void smoothCorners();

// F 493 1 to 6: the single-rule smoothers.
void smoothCorners1();
void smoothCorners2();
void smoothCorners3();
void smoothCorners4();
void smoothCorners5();
void smoothCorners6();

// F 390 1: puts corners 1 and 4 of block 1's first columns back on the grid
// line where the mid-point of an inflow group's side point matches.
void restoreInflowEdge();
