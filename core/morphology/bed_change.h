// The bed change of a sediment step: the bed levels of the grid follow the
// step's Bedmove and the grid is rebuilt (F 255 selects the variant).
#pragma once

void bedchange();   // F 255 0
void bedchange1();  // F 255 1
void bedchange3();  // F 255 3
// F 255 4; flag 0 at the first step of the run, else 1.
void bedchange4(int flag);
void bedchange5();  // F 255 5

// Moves the four corner points of column (i, j), bed cell b, of the block
// istart..iend x jstart..jend by the column's Bedmove (the step of F 255 1):
// neighbours through the cell links, factors by F 205, limits by F 163, the
// water over the column raised by F 132.
void distributeBedChange(int i, int j, int b, int istart, int iend, int jstart, int jend);

// Limits the erosion of the edge columns by F 222 (every variant calls it).
void limitEdgeErosion();
// Moves bed layers between neighbouring columns where a column stands more
// than F 451 (second value) x its length above or below the mean of its two
// neighbours: along i, and with F 451 2 also along j.
void limitBedSlope();

// Every F 99th step (Iter 1, 1 + F 99, ...): with withSurface the water
// surface follows the bed (F 432) and the cross-section levels are renewed
// (F 371); then the grid, its geometry, the bed cells and the face fluxes are
// rebuilt under the moved levels (checkFaceTables at Iter 1 with F 488 0 when
// withFaceCheck), and the change of the suspended-sediment mass across the
// rebuild is booked in SuspVolumeChangeDefect. Stamps the wall-clock marks
// 5-9, 14 and 17 of MorphTimestamps. Where every face keeps its cells the
// balanced face fluxes of the last flow solution are put back after the
// rebuild (the rebuild's own fluxes come from the cell velocities alone).
void regenerateAfterBedChange(bool withSurface, bool withFaceCheck);

// The 3D grid's cell count across the rebuilds of the sediment run in hand
// (from its first step): the rebuilds that changed it, the count before the
// first rebuild and after the last, the fewest and the most of all. Each change is
// said in the log as it happens ("Step 37: the grid rebuilt under the moved
// bed has 5036 cells, 564 fewer than the 5600 before ..."), the first ten.
struct RebuildCellCounts {
    int changes = 0, start = 0, end = 0, fewest = 0, most = 0;
};
RebuildCellCounts rebuildCellCounts();

// Tests: called with the name of each step of the bed change as it returns
// ("bankForces", "limitEdgeErosion", "sandSlide", then "surface",
// "crossSectionLevels", "raiseToSectionLevels" and the stages of the grid
// rebuild); nullptr: none.
void setBedRegenerationObserver(void (*observer)(const char* step));
// Reports a finished step to that observer.
void bedChangeStepDone(const char* step);
