// Pressure field after a surface update.
#pragma once

// Resets the cell pressures by F 128 after the surface has moved.
void resetSurfacePressure();
