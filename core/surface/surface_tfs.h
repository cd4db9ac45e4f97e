// Top-cell surface algorithm (F 36 = 1 and 11..19): the surface of one block
// moved from the state of its columns' top cells, the boundary levels
// corrected and the grid rebuilt under it.
#pragma once

// mode: 0 from every caller (a positive mode turns the change into a mass
// source and leaves the surface where it was); block: 1 the water block, 2
// the slide body.
void surface_tfs(int mode, int block);
// Test hook: when set, surface_tfs calls it with its arguments instead of
// updating the surface (nullptr: update).
void setSurfaceTfsObserver(void (*observer)(int mode, int block));

// The mean level change of each active slide (BVal) into SlideLevelChange:
// the sum over the slide block's columns divided by the slide's BslideArea.
// Active slides without a block whose slide flag is 1 end the process with -99.
void slideMeanLevelChange();
