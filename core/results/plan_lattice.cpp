/*
 * Finds the cells of a grid column for the plan and section writers. The lowest cell's number is
 * stored as a real in zval, and higher cells are reached through the Ccellt links, with 0 meaning
 * no cell.
 */
#include "core/results/plan_lattice.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/unstructured_arrays.h"

namespace {
int cellCapacity() { return MaxCeller > 0 ? MaxCeller + UnstructuredSlack : 0; }
bool validCell(int c) { return c > 0 && c < cellCapacity(); }
}  // namespace

bool latticeFits(const BlockRecord& b) {
    return zval && Xgrid && Ygrid && b.istart >= 1 && b.jstart >= 1 && b.iend >= b.istart && b.jend >= b.jstart &&
           b.iend <= ni && b.jend <= nj;
}

int columnLowestCell(int i, int j) {
    if (!zval || i < 0 || i > ni + 1 || j < 0 || j > nj + 1) return 0;
    const double v = zval[i][j][0];
    // Tested before the conversion, which is undefined for a value beyond int; the negated form
    // also turns a NaN into 0.
    if (!(v >= 1 && v < cellCapacity())) return 0;
    return static_cast<int>(v);
}

int columnCellAtLevel(int i, int j, int level) {
    int c = columnLowestCell(i, j);
    if (c == 0 || !Ccellt) return c;
    for (int counted = 1; counted < level; ++counted) {
        const int t = Ccellt[c];
        if (!validCell(t)) break;
        c = t;
    }
    return c;
}

