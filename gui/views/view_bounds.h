// Index checks of the views. A redraw reads the grid while another thread may
// rebuild it, so a cell, face, point or bed-cell number read from the arrays
// is used only within its array's capacity (otherwise it counts as none), and
// a climb up a column stops after nk steps even if the chain loops.
#pragma once

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/unstructured_arrays.h"

inline bool cellInCapacity(long long c) { return c >= 1 && c <= MaxCeller; }
inline bool faceInCapacity(long long f) { return f >= 1 && f <= MaxFlater; }
inline bool pointInCapacity(long long p) { return p >= 1 && p <= MaxPoints; }
inline bool bedCellInCapacity(long long b) { return b >= 1 && b < (ni + 3LL) * (nj + 3LL); }

// The lowest cell of column (i, j), 0 for a dry column or a number beyond
// the cell capacity.
inline int columnBottomCell(int i, int j) {
    const double c = zval[i][j][0];
    return c >= 1 && c <= MaxCeller ? static_cast<int>(c) : 0;
}

// The cell `steps` cells above c through Ccellt, or the column's top cell
// when the column is lower; at most nk steps.
inline int climbColumn(int c, int steps) {
    const int limit = steps < nk ? steps : nk;
    for (int n = 0; n < limit; ++n) {
        const int up = Ccellt[c];
        if (!cellInCapacity(up)) break;
        c = up;
    }
    return c;
}
