// The grid editor's operations that lay out and smooth the plan grid of one
// block: interpolation of the sides and the interior between anchors
// (transfinite interpolation by index), elliptic smoothing with attraction
// points, diagonal averaging, and completing a line of fixed points.
//
// They work on Xgrid, Ygrid and the bed (k = 1) and top (k = nk) levels of
// zval of the current block BlockID (0 means block 1, and BlockID is then
// left at 1); the cells are made later by the grid generators. The block's
// grid points run from i0 = istart - 1 (istart with F 308 >= 2) to iend and
// from jstart - 1 to jend; its sides are i = i0 (west), i = iend (east),
// j = jstart - 1 (south) and j = jend (north).
//
// A BlockID outside 1..NoBlocks, or a block whose grid points do not fit the
// generator's bounds (istart, jstart >= 2, iend <= ni - 1, jend <= nj - 1),
// changes nothing and sets StatusText to "Grid editor: block %d is not
// defined ". The operations take no lock and pass no pause point: the editor
// runs them as a computation (startComputation), never beside another one.
#pragma once

// The four sides (west only with F 308 < 1), each interpolated by index
// between anchors: the fixed points and the points of any block connection
// (the block numbers are not compared); x, y, bed and top level.
void gridSides();

// Every interior cross-section i, along j between the fixed points on it
// and the south and north sides; x, y, bed and top level. Fixed points stay.
void gridTransfiniteI();

// Every interior point between the west and east side of its line j; x, y
// and bed level. Fixed points move too; the top level is not touched.
void gridTransfiniteJ();

// Every interior point as the mean of the interpolation between the west and
// east side and the one between the south and north side; x, y and bed
// level. Fixed points move too.
void gridTransfiniteIJ();

// 21 in-place sweeps of elliptic smoothing of x and y with the control terms
// smoothdx, smoothdy of the W 7 attraction points; fixed points stay. A point
// where the central differences are parallel (Jacobian 0) or the new
// position is not finite stays where it is in that sweep.
void gridElliptic();

// 501 in-place sweeps giving every interior point that is not fixed the mean
// of its four diagonal neighbours (x and y).
void gridLaplace();

// With the last two fixed points on one line j (or one line i), interpolates
// x, y and bed level of the points strictly between them in increasing index
// and appends each to the fixed-point list as it is computed (no test for
// duplicates). Stops when the list holds MaxFixpoints points, with StatusText
// "Fixed-point list is full (19999 points) ". Does not use BlockID.
void addFixpointsOnLine();
