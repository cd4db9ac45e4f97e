// The four grid columns around a grid point, as the surface methods see them.
// Grid point (i, j) touches the columns (i, j), (i, j+1), (i+1, j+1) and
// (i+1, j); at a block boundary some of them belong to the neighbouring
// block and are found through the side neighbours of the cells that are set.
#pragma once

// Slots of the four columns in the arrays below.
enum GridPointSlot { CornerE = 0, CornerD = 1, CornerF = 2, CornerG = 3 };

// Lowest cells of the columns (i, j), (i, j+1), (i+1, j+1), (i+1, j), in that
// order; 0 for a dry column, a column outside the plan arrays and a number
// that is not a cell of the grid.
void gridPointLowestCells(int i, int j, int cells[4]);

// One completion pass across block boundaries: a missing cell is taken from
// the side neighbour of a set one, in a fixed order, so that cells found
// early serve the later rules. Returns the number of set cells afterwards.
int completeGridPointCells(int cells[4]);

// Replaces every set cell by the top cell of its column (0 when the number is
// not a cell).
void toTopCells(int cells[4]);
