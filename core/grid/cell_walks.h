// Bounds tests of plan indexes, cell and face numbers, and the bounded walks
// up and down a grid column: shared by the surface, sediment and bed routines.
#pragma once

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

// (i, j) lies inside the structured plan arrays (ghost rows included).
inline bool inPlan(int i, int j) { return i >= 0 && j >= 0 && i <= ni + 1 && j <= nj + 1; }

inline bool isCell(int c) { return c >= 1 && c <= NoCells; }
inline bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

// The cell a face belongs to: Fcell1, or Fcell2 when Fcell1 is none; 0 when
// f is not a face or names no cell.
inline int faceCell(int f) {
    if (!isFace(f)) return 0;
    const int c = Fcell1[f] >= 1 ? Fcell1[f] : Fcell2[f];
    return isCell(c) ? c : 0;
}

// The lowest cell of grid column (i, j); 0 when the column is dry, outside
// the plan arrays or names no cell of the grid.
inline int columnBottom(int i, int j) {
    if (!inPlan(i, j)) return 0;
    const int c = static_cast<int>(zval[i][j][0]);
    return isCell(c) ? c : 0;
}

// Top and lowest cell of the column holding cell c (0 when c is not a cell).
// The walks are bounded so that a broken column link cannot loop.
inline int topOf(int c) {
    if (!isCell(c)) return 0;
    for (int steps = 0; isCell(Ccellt[c]) && steps < NoCells; ++steps) c = Ccellt[c];
    return c;
}
inline int lowestOf(int c) {
    if (!isCell(c)) return 0;
    for (int steps = 0; isCell(Ccellb[c]) && steps < NoCells; ++steps) c = Ccellb[c];
    return c;
}
