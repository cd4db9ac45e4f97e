// Grids of plain cell columns for the bed-cell and transfer tests: every
// column gets the number of cells and the depth the test chooses, so that a
// "rebuild" is simply a second build with other counts. Cells are numbered
// block by block, i outer and j inner, each column from the bed up; lateral
// links join the cells of one level in neighbouring columns of a block.
// Plan columns are 1 m x 1 m with their (+i, +j) grid point at (i, j); the
// bed lies at level 0. Faces are not made.
#pragma once

#include <vector>

struct ColumnBlockSpec {
    int istart = 2, jstart = 2;
    std::vector<std::vector<int>> cells;     // [ix][iy] cells per column; sets the block's size
    std::vector<std::vector<double>> depth;  // [ix][iy] water depth; empty: 1 m everywhere
    int iend = 0, jend = 0;                  // only used when `cells` is empty
    int kind = 0, derived = 0, nested = 0, slide = 0;
};

// Sets G 1 and small F 65 capacities and allocates every array whose option
// holds now (set options first). Needs a case folder as working directory.
void allocateBedCase(int gridNi, int gridNj, int gridNk);

// Replaces the grid by the blocks of the spec (block table, zval[..][..][0],
// links, Ckdist, Czcenter, Cidist, Cjdist, areaij, Xgrid, Ygrid). Bed cells
// are left to BedMake.
void buildColumnBlocks(const std::vector<ColumnBlockSpec>& blocks);

// A second build, as a generator leaves it: GridRenumber and GridRegenerated 1.
void rebuildColumnBlocks(const std::vector<ColumnBlockSpec>& blocks);

// The lowest cell of column (i, j), 0 when dry.
int lowestCellAt(int i, int j);

// A block of nx x ny columns with the same count and depth.
ColumnBlockSpec uniformBlock(int nx, int ny, int cells, double depth, int istart = 2, int jstart = 2);
