// Bed levels of the grid interpolated from the geodata points.
#pragma once

// Reads the geodata first when none are in memory. Returns 0.
int interpolateBed();
