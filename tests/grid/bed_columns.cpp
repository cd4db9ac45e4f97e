/*
 * Writes small grids of cell columns straight into the global model arrays. allocateBedCase fixes
 * the dimensions and has to run before a build, which numbers the cells column by column and then,
 * in a second pass over the finished columns, links neighbours of equal level. The result lives in
 * shared globals: zval level 0 is the entry to a column, and Ccellt leads upward from there until
 * it gives 0. A rebuild repeats these steps on the same arrays and then raises two flags.
 */
#include "grid/bed_columns.h"

#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <gtest/gtest.h>

void allocateBedCase(int gridNi, int gridNj, int gridNk) {
    ni = gridNi;
    nj = gridNj;
    nk = gridNk;
    // These capacities are not checked later: buildColumnBlocks clears links for cells below
    // MaxCeller, so a test has to stay under 4000 cells in total.
    MaxCeller = MaxFlater = MaxPoints = 4000;
    ASSERT_EQ(allocateStructuredArrays(), 0);
    ASSERT_GE(ensureUnstructuredArrays(), 0.0);
}

int lowestCellAt(int i, int j) { return static_cast<int>(zval[i][j][0]); }

ColumnBlockSpec uniformBlock(int nx, int ny, int cells, double depth, int istart, int jstart) {
    ColumnBlockSpec s;
    s.istart = istart;
    s.jstart = jstart;
    s.cells.assign(nx, std::vector<int>(ny, cells));
    s.depth.assign(nx, std::vector<double>(ny, depth));
    return s;
}

void buildColumnBlocks(const std::vector<ColumnBlockSpec>& blocks) {
    // Columns of an earlier build that the new blocks do not cover would otherwise still point to
    // cells.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) zval[i][j][0] = 0.0;
    for (int c = 0; c < MaxCeller; ++c)
        Ccelle[c] = Ccellw[c] = Ccelln[c] = Ccells[c] = Ccellt[c] = Ccellb[c] = 0;
    NoBlocks = static_cast<int>(blocks.size());
    int c = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        const ColumnBlockSpec& s = blocks[b - 1];
        BlockRecord& r = BlockTable[b];
        r.istart = s.istart;
        r.jstart = s.jstart;
        // Ten outer entries from istart 2 give iend 11; a block without counts takes its end from
        // the spec.
        r.iend = s.cells.empty() ? s.iend : s.istart + static_cast<int>(s.cells.size()) - 1;
        r.jend = s.cells.empty() ? s.jend : s.jstart + static_cast<int>(s.cells[0].size()) - 1;
        r.kind = s.kind;
        r.derived = s.derived;
        r.nested = s.nested;
        r.slide = s.slide;
        r.levels = nk;
        r.cellstart = c + 1;
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                Xgrid[i][j] = i;
                Ygrid[i][j] = j;
            }
        for (size_t ix = 0; ix < s.cells.size(); ++ix)
            for (size_t iy = 0; iy < s.cells[ix].size(); ++iy) {
                const int i = r.istart + static_cast<int>(ix), j = r.jstart + static_cast<int>(iy);
                const int n = s.cells[ix][iy];
                const double depth = s.depth.empty() ? 1.0 : s.depth[ix][iy];
                areaij[i][j] = 1.0;
                // A dry column keeps the 0 written at the top, though its plan area is already
                // set.
                if (n == 0) continue;
                zval[i][j][0] = c + 1;
                // Depth 1 in 4 cells gives h 0.25, Ckdist 0.125 and centres at 0.125, 0.375, 0.625
                // and 0.875.
                const double h = depth / n;
                for (int k = 0; k < n; ++k) {
                    ++c;
                    Ccellb[c] = k > 0 ? c - 1 : 0;
                    Ccellt[c] = k < n - 1 ? c + 1 : 0;
                    Ckdist[c] = 0.5 * h;
                    Czcenter[c] = (k + 0.5) * h;
                    Cidist[c] = Cjdist[c] = 0.5;
                    Cxcenter[c] = i - 0.5;
                    Cycenter[c] = j - 0.5;
                    Ckind[c] = 0;
                }
            }
        // A block without wet columns ends at cellstart - 1, an empty range.
        r.cellend = c;
    }
    NoCells = c;
    // Lateral links between cells of one level in neighbouring columns.
    for (int b = 1; b <= NoBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (blocks[b - 1].cells.empty()) continue;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                int a = lowestCellAt(i, j);
                int e = i < r.iend ? lowestCellAt(i + 1, j) : 0;
                // Both columns are climbed together until the shorter one ends: of 3 cells beside
                // 5, the upper two of the taller get no link here.
                while (a > 0 && e > 0) {
                    Ccelle[a] = e;
                    Ccellw[e] = a;
                    a = Ccellt[a];
                    e = Ccellt[e];
                }
                a = lowestCellAt(i, j);
                int n = j < r.jend ? lowestCellAt(i, j + 1) : 0;
                while (a > 0 && n > 0) {
                    Ccelln[a] = n;
                    Ccells[n] = a;
                    a = Ccellt[a];
                    n = Ccellt[n];
                }
            }
    }
    CellFirst = 1;
    CellLast = NoCells;
    GridInMemory = 1;
}

void rebuildColumnBlocks(const std::vector<ColumnBlockSpec>& blocks) {
    buildColumnBlocks(blocks);
    GridRenumber = 1;
    GridRegenerated = 1;
}
