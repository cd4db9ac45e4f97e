// The vertical algorithms of the grid generator besides the fixed levels
// (fixed_levels.h). Each builds the cells of every block it generates, in
// block order, with the building blocks of column_building.h, and returns 0,
// or the negative result of capacityOverflow() when the F 65 capacities were
// reached (the generation stops there).
#pragma once

// F 64 2, 5, 6, 7, 10, 12 and 32 to 37: level counts from the water depth,
// levels spread per corner between bed and surface, top-aligned cells.
int generateDepthCountLevels();

// F 64 3, 4 and 33: level counts from the depth, cells counted from the bed up.
int generateBottomAlignedLevels();

// F 64 8, 11, 13, 38 and above 99: the adaptive wetting-and-drying grid.
int generateAdaptiveLevels();

// F 64 9: the stepped grid along steep bed lines.
int generateSteppedLevels();

// F 64 14 and 15: points, cells and faces written directly.
int generateDirectTopology();

// F 137 > 0: columns of their own cell counts, non-conformal side lists.
int generateNonConformalColumns();
