// Blocks that the grid generator appends to the block table itself: the
// refined nested block of F 130, the sediment body block of the slides and
// the groundwater (F 236, F 262) and the depth-averaged cell layer (F 68,
// F 311).
#pragma once

// Appends a nested block refining the F 130 window three times, with its
// block connections to the parent grid.
void addRefinedBlock();

// Appends after block a the block of the sediment body under its bed and
// builds its cells. 0, or minus the largest of NoCells, NoSurfaces and
// NoPoints when the F 65 capacities were reached.
int makeSlideBlock(int a);

// The variant of makeSlideBlock for a non-zero second F 289 integer.
void makeSlideBlock2(int a);

// Appends one depth-averaged cell over every wet column of every block.
void add2DLayer();

// Appends one depth-averaged cell over every column of block 1, each the
// column's lowest cell from then on.
void add2DLayerBlock1();
