// Finishing a surface update: the level clean-up after a surface method
// (outflow levels, edge levels, smoothing, clamps) and the grid rebuilt under
// the new surface, plus the water volume of the active blocks.
#pragma once

// The finishing steps after the levels of a surface update have moved.
void finishSurfaceUpdate();

// Water volume (m3) above the bed of the active blocks.
double waterVolume();
