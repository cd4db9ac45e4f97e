// Small cases for the depth-following vertical grids: a block table, grid
// points from a bed function under a flat surface, and the checks every
// generated grid must pass.
#pragma once

#include <functional>
#include <vector>

struct BlockRecord;

using BedShape = std::function<double(double x, double y)>;

// Block n over the columns i0..i1, j0..j1, levels from zval.
BlockRecord& setDepthBlock(int n, int i0, int i1, int j0, int j1);

// Grid points of block b at x = x0 + dx (i - istart + 1), y = dy (j - 1),
// bed from the function, surface `surface`.
void fillBlockPoints(const BlockRecord& b, double x0, double dx, double dy, double surface, const BedShape& bed);

// The cells of column (i, j) from the lowest upward.
std::vector<int> cellsOf(int i, int j);

// Volume of cell c (bilinear faces, exact) and of all cells.
double layerCellVolume(int c);
double layerGridVolume();

// Water under the surface of the columns of the blocks 1..NoBlocks that hold
// cells: plan area times surface minus the mean corner bed (a bed above the
// surface counts as the surface).
double wetColumnVolume(double surface);

// Face tables, then checkGrid silent and the face area vectors of every cell
// closing (expectGridInvariants).
void expectSoundLayeredGrid();

// Level of corner m (1..8) of cell c.
double cornerLevel(int c, int m);
