// Box-grid builder for tests: a straight rectangular channel of hexahedral
// cells with every topology, face and geometry array filled the way the grid
// generators and the geometry pass leave them, so that solver and flow code
// can be tested on a known grid.
//
// Cells are nx x ny x nz (one or two blocks along x; the second block's cells
// share faces and points with the first). Columns are numbered block by
// block, i outer and j inner, and the cells of a column consecutively from
// the bed up. One bed cell per column, in the same order.
//
// With slideBlock, block 2 is instead the sediment body block of the slides
// and the groundwater (`slide` 1), laid beside block 1 in j as the slide-block
// builder lays it: block 1's plan shifted by dj = ny + 2 grid lines, slideNz
// cells per column from slideBottom up to slideTop, with points, faces and
// neighbours of its own (no face is shared with block 1).
#pragma once

struct BoxGridShape {
    int nx1 = 4;        // cells along x in block 1
    int nx2 = 0;        // cells along x in block 2 (0: one block)
    int ny = 3;         // cells along y
    int nz = 2;         // cells per column
    double dx = 1.0, dy = 1.0, dz = 0.5;
    double x0 = 0.0, y0 = 0.0, bed = 0.0;
    double slope = 0.0; // bed drop per metre along x (the water surface stays level)
    bool slideBlock = false;  // block 2 the sediment body block beside block 1 (nx2 must be 0)
    int slideNz = 1;          // cells per column of the slide block
    double slideBottom = -2.0, slideTop = 0.0;
};

// Sets G 1 (ni, nj, nk) for the box, allocates the structured and
// unstructured arrays and fills the grid. Needs the case state reset and a
// case folder as working directory (the allocators write the log).
void buildBoxGrid(const BoxGridShape& shape);

// The cell at column (ix, iy) (0-based over the whole box) and level iz (0 at the bed).
int boxCell(const BoxGridShape& shape, int ix, int iy, int iz);

// The slide-block cell under column (ix, iy) of block 1, level iz (0 at the bottom).
int boxSlideCell(const BoxGridShape& shape, int ix, int iy, int iz);

// j of a slide-block column minus j of the block 1 column it lies under.
int boxSlideShift(const BoxGridShape& shape);

// Geometry of cell c and face f from their points, filled as buildBoxGrid
// fills it (for cells and faces a test appends to the box).
void boxCellGeometry(int c);
void boxFaceGeometry(int f);
