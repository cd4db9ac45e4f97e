// Extra resistance of the velocity equation in the context, added to Cap.
#pragma once

// The faces between neighbouring columns of block 1 whose mean depth is
// below half the mean height of the two lowest cells (depth ratio d < 0.5):
// every pair of cells of the two columns gets 1000 (1 - d^2) |u . n|.
// Called for F 341 > 0.
void flaggedFaceDrag();
// The G 22 zones: 1000 h Cz sqrt(bed area) per cell, h the cell's height
// inside the zone's level band, times the speed when Cz < 0.7.
void dragZones();
