// The plan-view lattice of a block shared by the ParaView 2D and Tecplot
// plan files: the block's cell centres framed by points on its outer grid
// lines, each with the grid points it lies between and the cell column whose
// values it carries.
#pragma once

#include "core/model/records.h"

#include <cstdio>

// One lattice index along i or j: the two grid lines the point lies between
// (equal on the block's outer lines) and the cell column it takes values from.
struct LatticeIndex {
    int a, b, column;
};

// Lattice index `k` of the range first - 1 .. last + 1 of a block's columns.
inline LatticeIndex latticeIndex(int k, int first, int last) {
    if (k <= first - 1) return {first - 1, first - 1, first};
    if (k >= last + 1) return {last, last, last};
    return {k - 1, k, k};
}

// Whether the block's lattice and the columns around it lie inside the
// structured arrays (a block read from a damaged file may not).
bool latticeFits(const BlockRecord& b);

// Lowest cell of column (i, j); 0 for a dry column or one outside the arrays.
int columnLowestCell(int i, int j);

// The cell `level` cells up column (i, j), the lowest counting 1; the top
// cell of a shorter column; 0 in a dry column.
int columnCellAtLevel(int i, int j, int level);

