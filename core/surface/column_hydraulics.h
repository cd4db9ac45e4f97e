// Depth-averaged column quantities (depth, Froude number, bed slope, level
// estimate, column pressure) and the block-1 statistics of the surface log.
#pragma once

// Column hydraulics of the bed cells first..last.
void columnHydraulics(int first, int last);

// Mean number of channels per cross-section of block 1.
double braidingCount();

// Mean positive water depth over the grid points of block 1.
double meanWaterDepth();

// Small column routines for variants of the level equations.

// Adds the inflow of every inflow group (its discharge spread by face area)
// to Csource of the lowest cells of its face columns, scaled by the column's
// side coefficients.
void addInflowSources();

// Mean pressure of cell c and every cell below it (0 when c is not a cell).
double columnMeanPressure(int c);

// Sum, over the given cells above 0, of the mean pressure of the cell and
// every cell below it.
double meanColumnPressures(int c1, int c2, int c3, int c4);

// Plan distance between the centres of two cells.
double horizontalDistance(int c1, int c2);

// The larger of the two water-surface slopes at grid point (i, j) of block 1
// (central differences inside, one-sided at the first and last grid lines).
double columnLevelDifferences(int i, int j);
