// Blocks that the grid generator appends to the block table itself: the
// refined nested block of F 130, the sediment body block of the slides and
// the groundwater (F 236, F 262) and the depth-averaged cell layer (F 68,
// F 311).
#pragma once

// Appends a nested block refining the F 130 window three times, with its
// block connections to the parent grid.
void addRefinedBlock();

// Appends after block a (as block a + 1, renumbered after block a's cells)
// the block of the sediment body under its bed and builds its cells: per
// column a bottom cell up to the upper-zone level in Surfaces[5] and a stack
// up to the bed. 0; -1 when the slide block does not fit the G 1 index space
// or block a + 1 is a grid block (logged); minus the largest of NoCells,
// NoSurfaces and NoPoints when the F 65 capacities were reached.
int makeSlideBlock(int a);

// The variant for a non-zero second F 289 integer: the block follows the
// last cell, each column one stack from the lowest non-erodible level up.
// Results as makeSlideBlock's.
int makeSlideBlock2(int a);

// Set once the first slide block of the program run is built: until then the
// upper-zone level is the bed and Surfaces[7] is cleared.
extern int SlideBlockBuilt;

// Appends one depth-averaged cell over every wet column of every block.
void add2DLayer();

// Appends one depth-averaged cell over every column of block 1, each the
// column's lowest cell from then on.
void add2DLayerBlock1();
