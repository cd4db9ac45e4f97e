// Case inputs that complete a grid read from files: the bed roughness
// ("bedrough") and the water levels of a volume-fraction field ("alpha1").
#pragma once

// Sets the bed roughness of every grid column from F 16 (the Strickler form
// (26 / M)^6 when negative, at least 1e-5, stored back into F 16) and the
// optional file "bedrough" (lines "B i j ks" with 0 < i < ni, 0 < j < nj).
// Without the file, F 90 1 ends the process with -5.
void readBedrough();

// Reads "alpha1" (one fraction per cell, 1 water, 0 air, in an OpenFOAM field
// layout) into Cconc[0] and sets the water levels of block 1's grid points:
// per column the level where the fraction passes 0.5 upward, per grid point
// the mean of the columns around it. Needs the cell centres (metric). Ends
// the process with -88 (no file), -89 (count missing or not NoCells) or -90
// (a value missing). F 354 i0 j0 logs the level of column (i0, j0) and stops
// before the grid points are changed.
void readAlpha1();
