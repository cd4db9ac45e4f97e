// Bed cells: one per cell column of every ordinary grid block (kind 0,
// derived 0), dry columns included, numbered block by block with i outer and
// j inner. The sediment, bed and surface computations work per bed cell.
#pragma once

// Brings the bed cells up to date after a grid build or rebuild: numbers them
// when there are none yet (first call, or after the slide-block builder reset
// NoBedCells), keeps the old columns while GridRenumber is 1, links every
// column's cells to its bed cell with count and depth, moves the flow into the
// new cells once per rebuild while GridRegenerated is 1 (the geometry,
// metric, has set the discharge groups up on the new faces), and lists the bed
// cells under the discharge groups' faces (F 394). Holds the pause points 5 and 6.
void BedMake();

// Links the bed cells of nested blocks to the nearest wet column of the
// parent level (Bparent) and the grid points of level 0 and 1 blocks to the
// nearest grid point one nesting level deeper (f261ij). Needs Bparent and
// f261ij; does nothing without them.
void mapNestedBedCells();

// Water levels of the nested blocks from the top cells of their parent
// columns, smoothed by a forward and a backward pass.
void nestedBlockLevels();
