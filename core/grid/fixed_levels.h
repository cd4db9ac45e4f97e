// Vertical grids on the fixed levels of data set G 3 (F 64 0, 1, 30 and 31).
//
// Every grid point takes the G 3 levels instead of levels spread over its own
// depth. F 64 0 and 30 build a stair-step bottom: each bed is snapped down to
// a G 3 level and the cell layers are horizontal. F 64 1 and 31 keep the bed:
// the G 3 levels above it stay, those below are laid on it (and so is one
// less than a quarter of its layer above the bed), and steep columns
// lose some of their lowest cells. Both write the new levels into zval.
// Blocks whose `interpolate` is not 1 get `levels` uniform layers of
// `height` / `levels` below their `waterlevel`, over a flat bed.
#pragma once

// Builds the cells of every generated block in block order. Returns 0, or the
// negative result of capacityOverflow() when the F 65 capacities were reached.
int generateFixedLevels();
