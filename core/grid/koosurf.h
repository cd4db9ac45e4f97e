// Block grids from grid point files.
//
// "koosurf" holds lines "i j x y bed-level water-level" (indexes from 1). It
// is read as the case's grid (run letter Y) or, from the grid editor, as an
// extra block placed after the last block in j. "koosurf.nes" holds a nested
// block whose points a marker line "999997|999998|999999 i1 i2 j1 j2 iref
// jref x0 y0 scale angle level" may move, scale and turn into place; its
// outblocked region goes to "control.nes" and to the G 13 list in memory.
//
// Each reads its file twice: the largest indexes first, then the points.
// Every point is checked against the block before it is stored; the sizes
// formed from file indexes are computed in 64 bits, so an index near the
// largest int gives the size error. In "koosurf" a record whose first number
// reads but whose six values do not all convert to finite numbers ends the
// run (-1), and so does a grid point the file never gave that a cell outside
// the G 13 outblocked areas uses (it would keep the default x = i, y = j).
#pragma once

// Starts the block table afresh and makes the points of "koosurf" block 1 at
// the file's own indexes. Ends the process with -4 when the file is missing
// or the grid does not fit G 1, with -1 for a point index outside the grid,
// an incomplete grid point or a missing one.
void readKoosurf();

// Appends the points of "koosurf" as a block one grid line after the last
// block in j, at the file's own coordinates, and makes it the current block
// (BlockID). A missing file or a full block table is logged and adds nothing;
// a block whose cells would cover ground that the cells of a block in the
// table already cover adds nothing and sets the status text "Block from
// koosurf: the new block overlaps block %d, nothing added ". Exit codes as
// readKoosurf; the file is read whole before the table changes.
void addBlockFromKoosurf();

// Appends the nested block of "koosurf.nes" after the last block in j, places
// its points as its marker says, appends the outblocking data set to
// "control.nes" and to the G 13 list. Exit codes: -9999999 for a bad marker
// line (also one whose shifted region leaves the grid), -5 when the block does
// not fit G 1, 1 beyond 499 G 13 areas, -1 for a point index outside the grid.
void addNestedFromKoosurf();
