// Blocks that the grid generator appends to the block table itself: the
// refined nested block of F 130, the sediment body block of the slides and
// the groundwater (F 236, F 262) and the depth-averaged cell layer (F 68,
// F 311).
#pragma once

// Appends a nested block refining the F 130 window three times, with its
// block connections to the parent grid. Ends the process with -44, before
// writing anything, when the block does not fit the G 1 index space, the
// block table or the block connections.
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

// Appends one depth-averaged cell over every wet column of every block, in
// place of a layer left at the end of the table by an earlier build. 0, or
// minus the largest of NoCells, NoSurfaces and NoPoints (at least 1) after
// logging that the F 65 capacities were reached; the layer is then unclosed;
// -47 when its joins across block connections filled the connecting-face
// list. Ends the process with -44 when the block table is full.
int add2DLayer();

// Appends one depth-averaged cell over every column of block 1, each the
// column's lowest cell from then on. Result and ends as add2DLayer.
int add2DLayerBlock1();

// The coarse levels 2 .. F 152 of the multi-level solver as blocks appended
// after the generated grid: level 2 one cell per wet column, each further
// level merging 2 x 2 cells of the one below; F152list links each cell to
// its parent and children. Call after the grid was generated. Ends the
// process with -4 when the F 65 capacities (the connecting-face list among
// them) are reached, -44 when the block
// table is full.
void add2DBlocks();
