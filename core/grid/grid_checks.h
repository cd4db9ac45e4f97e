// Diagnostic checks of a generated grid. Both only report to the log; they
// never change the grid or stop the computation.
#pragma once

// Checks the neighbour links, face-to-cell links and corner points of every
// cell CellFirst..CellLast; each failing check reports its code as
// "Error %d in grid for cell %d" in the log and in StatusText.
// Codes: 1-6 neighbour back links (s, n, w, e, b, t); 7-9 Fcell1 of the e, n,
// t faces; 10-12 Fcell2 of the w, s, b faces; 13-36 corner points of the e, s,
// w, n, b, t faces; 40 a cell of negative height (a top corner below the
// bottom corner under it), followed by the line of negativeHeightLine;
// 100-103 and 110-113 lateral links missing above a lowest cell that has
// them (not with F 488 > 0).
void checkGrid();

// Whether a top corner of cell c lies more than 1e-9 m below the bottom
// corner under it; `corner` (1..4) and `depth` (m) of the worst one.
bool negativeHeight(int c, int& corner, double& depth);

// The cells of negative height among 1..NoCells, each named with its grid
// column in the log ("Cell %d of column (%d,%d) has a negative height: corner
// %d lies %lf m below corner %d\n"), at most 20 of them, then their number.
// The generator calls it on every grid it builds, before the cell geometry
// is computed; returns the number found.
int reportNegativeHeights();

// Checks the face-to-cell links and side codes from the cells and from the
// faces, and closes with the ranges checked. Does nothing with F 488 > 0.
void checkFaceTables();
