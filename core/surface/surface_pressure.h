// Pressure field after a surface update.
#pragma once

// Resets the cell pressures by F 128 after the surface has moved: -1 every
// pressure 0; 2 the columns of supercritical side flow raised to the pressure
// of their energy level; 3 every column of the active blocks hydrostatic,
// 9810 (top face level - GlobZRef). Other values change nothing.
void resetSurfacePressure();
