// Diagnostic checks of a generated grid. Both only report to the log; they
// never change the grid or stop the computation.
#pragma once

// Checks the neighbour links, face-to-cell links and corner points of every
// cell CellFirst..CellLast; each failing check reports its code as
// "Error %d in grid for cell %d" in the log and in StatusText.
// Codes: 1-6 neighbour back links (s, n, w, e, b, t); 7-9 Fcell1 of the e, n,
// t faces; 10-12 Fcell2 of the w, s, b faces; 13-36 corner points of the e, s,
// w, n, b, t faces; 100-103 and 110-113 lateral links missing above a lowest
// cell that has them (not with F 488 > 0).
void checkGrid();

// Checks the face-to-cell links and side codes from the cells and from the
// faces, and closes with the ranges checked. Does nothing with F 488 > 0.
void checkFaceTables();
