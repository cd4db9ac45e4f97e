// Block 1 with the block of its sediment body (the slide block) behind it, as
// the grid generator builds them when slides are on (F 236 2), with the cell
// geometry and the bed cells renewed: the fixture of flow and bed code that
// treats the slide block.
#pragma once

#include <limits>

struct SlideGridShape {
    int nx = 4, ny = 3;          // columns of block 1 along x and y
    int nk = 6;                  // grid levels (G 1 3rd integer)
    double dx = 1.0, dy = 1.0;
    double bed = 0.0, surface = 1.0;
    double lowest = -2.0;        // lowest non-erodible level
    // Groundwater level of every bed cell of block 1 and the slide block, all
    // sliding, for a second build; NaN: one build, a body of bottom cells only.
    double waterTable = std::numeric_limits<double>::quiet_NaN();
};

// Sets G 1 with room for the slide block, allocates the case arrays, fills
// block 1 (columns i 2..nx + 1, j 2..ny + 1) and generates the grid, then
// metric and BedMake. Block 2 is the slide block. Needs the case state reset
// and a case folder as working directory.
void buildSlideBlockGrid(const SlideGridShape& shape);
