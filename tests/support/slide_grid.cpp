/*
 * Builds a block of flat bed and level water surface, and lets the grid generator add the slide
 * block behind it. Sizes are set before the arrays are allocated, and the block record and points
 * before the grid is generated. An ASSERT that fails leaves just this function, so a caller must
 * check for a fatal failure itself.
 */
#include "support/slide_grid.h"

#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <gtest/gtest.h>

void buildSlideBlockGrid(const SlideGridShape& s) {
    Fint(236, 1) = 2;
    ni = s.nx + 3;
    nj = 2 * s.ny + 5;  // block 1, two free lines, the slide block, the edge lines
    nk = s.nk;
    ASSERT_EQ(allocateStructuredArrays(), 0);
    ASSERT_GE(ensureUnstructuredArrays(), 0.0);
    resetGridModel();
    clearTimeoRecords();

    NoBlocks = 1;
    BlockRecord& b = BlockTable[1];
    b = BlockRecord();
    b.istart = 2;
    b.iend = s.nx + 1;
    b.jstart = 2;
    b.jend = s.ny + 1;
    b.interpolate = 1;
    b.levels = nk;
    b.flagA = b.flagC = 1;
    b.shown = 1;
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j) {
            Xgrid[i][j] = (i - 1) * s.dx;
            Ygrid[i][j] = (j - 1) * s.dy;
            // Spaces the levels evenly from bed to surface: with nk = 6, bed 0 and surface 1, k =
            // 2 lies at 0.2. nk must be at least 2, or this divides by zero.
            for (int k = 1; k <= nk; ++k) zval[i][j][k] = s.bed + (s.surface - s.bed) * (k - 1) / (nk - 1);
            zval[i][j][nk + 1] = s.surface;
            Surfaces[3][i][j] = s.lowest;
        }
    ASSERT_EQ(generateGrid(), 1);
    metric();
    BedMake();
    if (std::isnan(s.waterTable)) return;
    // The first build has to come before this, as it provides the bed cells that take the water
    // level and slide flag for the second.
    for (int v = 1; v <= NoBedCells; ++v) {
        Bwaterlevel[v] = s.waterTable;
        Bslideflag[v] = 1;
    }
    ASSERT_EQ(generateGrid(), 1);
    metric();
    BedMake();
}
