// The alternative grid generator (F 488 > 0), to which Unstructure hands
// every call.
//
// Every grid point that is a corner of a column with cells carries one column
// of points, shared by all columns around it: its regular points from the bed
// up to its top level (toplevelij), spaced by F 511, and with F 488 1 extra
// points above the top at the zdistrib levels (G3Level[1..nk]) up to the water
// surface. A column gets as many regular layers as its deepest corner has
// regular intervals and the extra layers above them; at a corner with fewer
// points its layers pinch (zero height there). Face numbers are reserved per
// grid side and per column before any face is made, so every face is written
// once with both of its cells; the cells then take their faces, neighbours
// and corner points from the faces. Serial: the numbering depends on order.
//
// Per point: unstruct2A regular points, nolevelsij points used by the faces,
// unstruct2C its first (bed) point. Per column: activeij cells, unstruct2B
// regular layers, algorithm2ij its lowest cell, unstruct2E its bed face. Per
// grid point also the first face of the side on line i below it (unstruct2D)
// and of the side on line j left of it (unstruct2F).
#pragma once

// Regenerates the unstructured grid. -1 when the unstructured arrays could not
// be had (or, outside a computation thread, on grid levels out of range with
// F 369 1), -46 when the nested-block interface list is full, otherwise 0.
// Ends the process with -4 when a count would pass its F 65 capacity or a
// column would get more than nk - 1 cells, -44 for a block outside the G 1
// index space, -1 when the slide block cannot be added, -3 when the log
// cannot be opened.
int Unstructure2();

// Empties the grid before a generation: the counts (and NoConnections), the
// generator's work arrays (the former lowest cells go to markij first), the
// top levels toplevelij, the links, corners and kinds of every cell slot, the
// cells and side codes of every face slot, and zval[i][j][0].
void clearGridArrays();

// Regular point counts (unstruct2A) and point counts (nolevelsij) of the grid
// points i = istart-1 .. iend, j = jstart-1 .. jend from the height c of the
// top level above the bed: 1 below the dry limit (F 94 1st); 2 below the
// shallow limit (F 94 2nd), or when F 531 > 1e-5, the block's first column
// has a bed cell from an earlier generation and the mean Broughness of the
// four columns around the point exceeds F 531 c; otherwise
// trunc((c scale)^F87 (nk - 2) S + 2), at most nk, where S is the count factor
// of the block being generated (1 outside a generation). With F 488 1 the
// point count adds the zdistrib levels between top + d/2 and surface - d/2
// (d the regular spacing) and the surface when it lies above the top.
void countVerticalCells2(int istart, int iend, int jstart, int jend, double scale);
