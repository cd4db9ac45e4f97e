// Groundwater levels under and beside the river, and bank failure of the
// river's edge columns.
//
// The groundwater block is the sediment body block that grid generation
// appends as block record 2 (`slide` 1) when F 262 or the slides are on; its
// column (i, j) lies under grid column (i, j - dj), dj being its last j minus
// block 1's last j. One level per column, held at the column's bottom cell
// while it is solved, kept in Bgroundwater of that column's bed cell and of
// the bed cell of the grid column above.
#pragma once

// Groundwater levels on the groundwater block. The first call of the program
// run reads "wlinit" (else every bed cell starts at 1.1 m, the groundwater
// columns at the water level above them) and ends the process with -9 when
// the groundwater block is missing or is not block record 2 after one grid
// block. F 262 1: K 1 iterations, each advancing stimet by F 17, with a
// water-surface update and pause point 3 every 100; F 262 2: 20 iterations.
// Pause point 3 once more at the end. The result is not used.
int groundwater();

// Start values, conduction and storage coefficients and the held or limited
// levels of the groundwater equation at the bottom cells of the groundwater
// block: a column under a wet grid column is held at its water level, one
// under a dry grid column is limited by its own top. Without the block: -8.
void groundwaterCoefficients();

// The groundwater (F 262 above 0), then with the first F 266 value 1 bank
// failure of the edge columns of the grid blocks: where the bank's driving
// force exceeds cohesion and friction its corner levels move towards their
// mean.
void bankForces();

// Test hooks. The observer is called in place of groundwater (nullptr: none).
void setGroundwaterObserver(void (*observer)());
// The water-surface update of a stand-alone run (nullptr: surfaceBlockSolver).
void setGroundwaterSurfaceUpdate(void (*update)());
// Forgets the first call of the program run and its once-only warnings.
void resetGroundwaterRun();
