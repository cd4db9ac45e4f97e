// The water surface anchored to the level time series of "timei" instead of
// the reference level of the surface update: referenceLevelFromSeries pins
// the reference rows of a level-correction equation at the series level, and
// surfaceFromSeries is a whole surface update of the F 36 4 kind around such
// a pinned equation. An alternative reference mode: no run path calls them.
#pragma once

// Pins (Cap 1e20) the level correction at the lowest cell of the reference
// column (the series level minus its top level), of the second reference
// column when G 6 (2nd) is set (the second series level), and of the
// columns of the faces of group G 6 (3rd) and group F 250 (the series level
// minus their top levels). Without records the columns' own top levels stand
// in, so the corrections are 0.
void referenceLevelFromSeries();

// With F 37 0 and F 36 > 1 the time advances by F 17 first. With F 36 4 the
// uncoupled column equations are pinned at the series level (reference
// column and group G 6 (3rd)), solved from Cf = 2 Csource / Cap, and every
// grid point moves by G 6 (4th) x the mean Cf of its columns. Then the F 187
// 1 edge levels, the F 154 1 smoothing of the copy levels (end points of a
// line from three neighbours), the rebuild when F 37 is 0, SurfaceUpdated 1.
void surfaceFromSeries();
