// Adjustments of the face mass fluxes Fflux after the face-flux pass: around
// triangle cells (F 235, F 244), at the outer corners of block 1 (F 436), in
// the vertical direction of every column from the continuity defect (fourth
// F 69 integer) and across the cross-sections of block 1 (F 360). All run
// serially in ascending cell order: a cell's update changes faces that the
// cells after it read. Nothing is remembered; the next face-flux pass starts
// afresh.
#pragma once

// Triangle cells of first..last by their Ctrekant type: types 1-4 (two open
// faces) always, types 5-22 (three or four faces, some of them a neighbour's)
// in a second pass when F 235 >= 9 and F 164 < 20. Each moves the share beta
// (second F 244 value) of its faces toward mass balance. A cell whose type
// names a missing neighbour or face is left alone.
void trekantFluxes(int first, int last);

// Interior columns of block 1 whose lowest cell misses two neighbours meeting
// at a corner: the two open sides of the column keep a tenth of their
// imbalance, the rest spread over the faces by area.
void cornerFluxes();

// Vertical fluxes (and Czvel) of the columns of the active range from the
// continuity defects in Csource, by the fourth F 69 integer (1-5). A column
// with a cell whose top face has no area is left alone.
void verticalFluxes();

// Cross-sections i = firstI.. of block 1 by F 360 (option, factor f): 1 scale
// to group 1's discharge, 2 damp vertical against horizontal fluxes, 3 match
// east to west sums, 4 a minimum flux in the twelfth and higher cells, 5
// raise horizontal against vertical fluxes. Sections or cells whose sums
// leave nothing to divide by are left alone.
void scaleDischargeFluxes(int firstI, int lastI);
