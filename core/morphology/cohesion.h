// Bed cohesion per layer and bed angles per bed cell.
#pragma once

// Reads the optional file "bedangle" (per grid column two slope angles, a
// value and an angle of repose, in degrees) into Bangle1 .. Bangle4 after
// setting their defaults from F 109 and F 56, and sets F 274 to 2. Without
// the file only StatusText changes.
void readBedangle();

// Start values of the cohesion of every layer: the F 385 value, and with
// F 385 2 the lines of the file "cohesion". Returns 0 with F 385 0 (nothing
// changes), -20 with F 385 2 and no readable "cohesion", -1 when the cohesion
// arrays do not exist or F 134 is below 2, else 1. A line of the file short
// of a value or naming a column outside the grid arrays ends the process
// with -1 after a log line naming the file and the line.
int readCohesion();

// After a time step: the cohesion of the active layer of every column of
// block 1, from the F 330 depth table when it has pairs, else by the F 385
// option 3 to 7.
void updateCohesion();

// Cohesion (Pa) of the F 330 table at the erosion depth h (m): the first
// value below the first depth, the last at and above the last depth, linear
// in between. 0 without pairs.
double cohesionFromErosionDepth(double h);
