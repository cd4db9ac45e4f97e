// Water levels of the cross-sections of block 1 for the F 371 options.
#pragma once

// Computes the minimum water level of every cross-section (grid line of
// block 1) into Bminwaterlevel of its bed cells. The result is not used.
int crossSectionLevels();
