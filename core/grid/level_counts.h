// Vertical level counts of the adaptive grids.
//
// Deep water gets many cell layers, shallow water one, dry land none. The
// counts live in the generators' per-point and per-column arrays:
//   nolevelsij[i][j]  levels at grid point (i, j): 1 dry, 2 one layer, .. nk
//   activeij[i][j]    cells of column (i, j), whose corners are the points
//                     (i-1, j-1), (i, j-1), (i, j), (i-1, j); 0 no cells
//   unstruct2A[i][j]  regular levels of a point (alternative generator)
// The depth of a point is zval[i][j][nk] - zval[i][j][1]; F 94 holds the dry
// limit (1st) and the shallow limit (2nd).
//
// Per block the generators call countVerticalCells, adjustLevelCounts,
// columnCellCounts and correctColumnCells (level_corrections.h), in that order.
#pragma once

// Level counts of the grid points i = istart-1 .. iend, j = jstart-1 .. jend
// (j outer): 1 below the dry limit, 2 below the shallow limit, else
// 2 + trunc(min((d scale)^F87 (nk-2), nk-2)). Also clears MGcell levels 1..nk
// of those points. scale is 1 / (largest depth + 1e-10), or a multiple of it.
void countVerticalCells(int istart, int iend, int jstart, int jend, double scale);

// Cell counts of the columns i = istart .. iend, j = jstart .. jend: the
// largest corner count - 1. With F 64 13 a column that had no cells before
// (markij 0) and whose mean corner depth is below F 162 gets none; a column
// inside a G 13 region (g13ij 1) never gets cells.
void columnCellCounts(int istart, int iend, int jstart, int jend);

// Runs only while the dry limit (F 94 1st) is negative: sets the shallow limit
// to 0.1 sqrt(A) and the dry limit to 0.005 sqrt(A), A being the largest plan
// area (areaij) of the columns of the blocks whose `derived` is 0. With F 1 D
// the two values go to the log. The values then hold for the rest of the run.
void setDryDepths();

// Alternative generator: lowers the counts (nolevelsij and unstruct2A) at
// the outer corners of wet columns on every block whose kind is not 1. Only
// the inner columns of a block are visited, so its border stays unchanged.
void trimCornerLevels();
