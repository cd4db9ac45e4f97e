// What a view shows of a case that holds no grid to draw: a plain statement
// and how to get a grid, instead of a picture drawn from empty arrays (the
// sentinel extremes 1e9 and -1e9 in the captions, a scale bar of
// "-4864444444.44 meters"). The start-up run can end without a grid (F 2
// without Y or U, a missing "unstruc"), and the views still open then.
#pragma once

#include "gui/views/view_fit.h"

class Canvas;

// What a view needs of the grid: the plan blocks (the contour maps draw node
// values of the blocks alone) or the cells of the 3D grid.
enum class GridNeed { Blocks, Cells };

// Null when the case holds what the view needs; else the first line of the
// notice: "No grid in memory: ..." or, for a view of cells on a plan grid
// without them, "The grid has no cells yet: ...".
const char* missingGrid(GridNeed need);

// Clears the W x H area and writes the notice (the line of missingGrid, the
// ways to a grid, and that the window draws it once it exists). Returns an
// extent that is not valid: nothing was mapped.
PictureExtent drawNoGrid(Canvas& canvas, int W, int H, const char* reason);
