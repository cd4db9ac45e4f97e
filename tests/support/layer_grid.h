// The depth-averaged layer over a box grid, built as the grid generator
// appends it: one cell per column after the 3D cells, numbered block by
// block, j outer and i inner, with its own faces; its corners are the bed
// corners of the column's bottom cell and the surface corners of its top cell
// (points shared with the box). The layer is the last block record (kind 1).
#pragma once

#include "support/box_grid.h"

// Appends the layer to the grid of buildBoxGrid(shape).
void appendBoxLayer(const BoxGridShape& shape);

// The layer cell over column (ix, iy) (0-based over the whole box).
int layerCell(const BoxGridShape& shape, int ix, int iy);
