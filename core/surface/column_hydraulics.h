// Depth-averaged column quantities (depth, Froude number, bed slope, level
// estimate, column pressure) and the block-1 statistics of the surface log.
#pragma once

// Column hydraulics of the bed cells first..last.
void columnHydraulics(int first, int last);

// Mean number of channels per cross-section of block 1.
double braidingCount();

// Mean positive water depth over the grid points of block 1.
double meanWaterDepth();
