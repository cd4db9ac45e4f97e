// Level-change surface algorithm (F 36 = 50).
#pragma once

// Moves the grid points by the level changes of the columns around them and
// rebuilds the grid.
void surfaceFromLevelChange();
