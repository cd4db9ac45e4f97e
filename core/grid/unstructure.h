// The grid generator: the unstructured cells, faces and points from the
// multiblock structured grid (block table, Xgrid, Ygrid, zval).
//
// Every call rebuilds the whole grid in place on the preallocated arrays: the
// previous grid survives only in markij (each column's former lowest cell).
// The vertical algorithm is chosen by F 64 (F 137 > 0: the non-conformal
// columns; F 488 > 0: the alternative generator). Around it come the level
// check, the interface lists of nested blocks, the joins across block
// connections, the bed-cell numbering, the corner smoothing, the slide block
// and the depth-averaged layer (the coarse levels of F 152 left by the
// previous build are dropped first), the damped cells, the monitoring points and
// the F 358 bed statistics. Afterwards GridRegenerated = GridRenumber = 1 and
// MetricComputed = 0, so that BedMake and metric renew the rest.
#pragma once

// Generates the grid. 1 after a complete generation (also when it made no
// cells), 0 when the alternative generator ran instead (or its negative
// result when it failed), -1 when the arrays
// could not be had (or, outside a computation thread, on grid levels out of
// range with F 369 1), -46 when the nested-block interface list is full, -47
// when the connecting-face list (F 65 5th integer) is full, and
// minus the largest of NoCells, NoSurfaces and NoPoints when the F 65
// capacities were reached (the grid is then half built).
// Ends the process with -44 for a block outside the G 1 index space (also an
// F 130 refined block that does not fit), -1 when the slide block cannot be
// added, -3 when the log cannot be opened. With F 1 D a cross-section of
// block 1 without wet columns is logged with its profile ("Error: Grid split
// for cross-section no %d"); the run goes on as without F 1 D.
int Unstructure();

// The entry every caller uses: generates the grid and ends the process (exit
// -4) when the generation failed, so that no run goes on with a half-built
// grid. Returns Unstructure's result otherwise (1 or 0).
int generateGrid();

// Shared with the alternative generator.
// The common start of a generation: the F 308 / F 209 note, the case arrays
// allocated, MaxNested, pause points 1 and 30. False (status text and log
// set) when the arrays the generator needs (`arraysExist`) are missing.
bool generatorArraysReady(bool (*arraysExist)());
// Ends the process (-44) when a generated block lies outside the G 1 index
// space less the two grid lines the corrections read around it.
void checkBlockRanges();
// Appends the slide block when F 236 > 1 or F 262 > 0 (makeSlideBlock, or
// makeSlideBlock2 with a second F 289 integer); ends the process with -1
// when it cannot be added.
void slideBlock();
