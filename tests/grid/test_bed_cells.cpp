// Bed cells: numbering over the block table, column links after rebuilds, the
// kept old columns, the trigger of the flow transfer and the discharge areas,
// the side bed-cell lists, the pause points, the nested-block parents and the
// nested water levels.
#include "grid/bed_columns.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/discharge_areas.h"
#include "core/flow/discharge_groups.h"
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/morph_timing.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace bed_cells_test {

using ::testing::ExitedWithCode;
using BedCells = CaseFolderTest;

namespace {

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

// A fresh first BedMake of the run on the grid of the spec.
void firstBedMake(const std::vector<ColumnBlockSpec>& blocks) {
    buildColumnBlocks(blocks);
    NoBedCells = 0;
    GridRenumber = 0;
    GridRegenerated = 0;
    BedMake();
}

}  // namespace

TEST_F(BedCells, OnlyOrdinaryGridBlocksAreNumbered) {
    allocateBedCase(14, 10, 4);
    ColumnBlockSpec grid = uniformBlock(3, 2, 2, 1.5);
    grid.cells[1][0] = 0;  // a dry column still gets a bed cell
    ColumnBlockSpec layer;
    layer.istart = 2, layer.iend = 4, layer.jstart = 2, layer.jend = 3, layer.kind = 1;
    ColumnBlockSpec coarse;
    coarse.istart = 7, coarse.iend = 8, coarse.jstart = 6, coarse.jend = 7, coarse.derived = 2;
    ColumnBlockSpec second = uniformBlock(2, 2, 3, 3.0, 10, 2);
    firstBedMake({grid, layer, coarse, second});

    EXPECT_EQ(NoBedCells, 10);
    const int starts[5] = {0, 1, 7, 7, 7}, ends[5] = {0, 6, 6, 6, 10};
    for (int b = 1; b <= 4; ++b) {
        EXPECT_EQ(BlockTable[b].bedstart, starts[b]) << "block " << b;
        EXPECT_EQ(BlockTable[b].bedend, ends[b]) << "block " << b;
    }
    // Block by block, i outer and j inner.
    const int expectI[11] = {0, 2, 2, 3, 3, 4, 4, 10, 10, 11, 11};
    const int expectJ[11] = {0, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3};
    for (int b = 1; b <= 10; ++b) {
        EXPECT_EQ(Bkooi[b], expectI[b]) << b;
        EXPECT_EQ(Bkooj[b], expectJ[b]) << b;
        EXPECT_EQ(pointbed[expectI[b]][expectJ[b]], b);
        EXPECT_DOUBLE_EQ(Barea[b], 1.0);
    }
    EXPECT_EQ(pointbed[7][6], 0);  // the coarse level has no bed cells

    const int dry = pointbed[3][2];
    EXPECT_EQ(Bcellb[dry], 0);
    EXPECT_EQ(Bnocells[dry], 0);
    EXPECT_EQ(Bdepth[dry], 0.0);
    for (int b = 1; b <= 10; ++b) {
        if (b == dry) continue;
        const int expectCells = b <= 6 ? 2 : 3;
        EXPECT_EQ(Bnocells[b], expectCells) << b;
        EXPECT_NEAR(Bdepth[b], b <= 6 ? 1.5 : 3.0, 1e-12) << b;
        EXPECT_EQ(Bcellb[b], lowestCellAt(Bkooi[b], Bkooj[b]));
        for (int c = Bcellb[b]; c > 0; c = Ccellt[c]) EXPECT_EQ(Cbedcell[c], b) << "cell " << c;
    }
    EXPECT_EQ(Cbedcell[0], 0);
}

TEST_F(BedCells, M2GridAfterMetric) {
    BoxGridShape s;
    s.nx1 = 5;
    s.ny = 10;
    s.nz = 7;
    s.dx = 10.0;
    s.dy = 2.0;
    s.dz = 1.0;
    buildBoxGrid(s);
    // Forget what the builder wrote about bed cells: BedMake makes them.
    NoBedCells = 0;
    for (int b = 0; b < (ni + 3) * (nj + 3); ++b) Bcellb[b] = Bnocells[b] = 0, Bdepth[b] = Barea[b] = 0.0;
    for (int c = 0; c < MaxCeller; ++c) Cbedcell[c] = 0;
    MetricComputed = 0;
    metric();
    GridRenumber = 0;
    BedMake();

    ASSERT_EQ(NoBedCells, 50);
    for (int b = 1; b <= 50; ++b) {
        EXPECT_NEAR(Barea[b], 20.0, 1e-9) << b;
        EXPECT_NEAR(Bdepth[b], 7.0, 1e-9) << b;
        EXPECT_EQ(Bnocells[b], 7) << b;
    }
}

TEST_F(BedCells, OldColumnsAreKeptOnlyWhileRenumbering) {
    allocateBedCase(8, 8, 5);
    firstBedMake({uniformBlock(2, 2, 2, 1.0)});
    const int b = pointbed[2][3];
    const int formerLowest = Bcellb[b];
    ASSERT_GT(formerLowest, 0);

    // The rebuild leaves column (2, 3) dry.
    ColumnBlockSpec dried = uniformBlock(2, 2, 3, 1.2);
    dried.cells[0][1] = 0;
    rebuildColumnBlocks({dried});
    GridRegenerated = 0;  // no transfer in this test
    BedMake();
    EXPECT_EQ(GridRenumber, 0);
    EXPECT_EQ(Bcellb[b], 0);
    EXPECT_EQ(Bnocells[b], 0);
    EXPECT_EQ(Bdepth[b], 0.0);
    EXPECT_EQ(Bcellt_old[b], formerLowest);
    EXPECT_EQ(Bnocells_old[b], 2);
    EXPECT_DOUBLE_EQ(Bcolumnvalue[b], 1.0);
    const int wet = pointbed[3][3];
    EXPECT_EQ(Bnocells_old[wet], 2);
    EXPECT_EQ(Bnocells[wet], 3);

    // A further call without renumbering keeps the old columns as they are.
    buildColumnBlocks({uniformBlock(2, 2, 4, 2.0)});
    BedMake();
    EXPECT_EQ(Bcellt_old[b], formerLowest);
    EXPECT_EQ(Bnocells_old[b], 2);
    EXPECT_EQ(Bnocells_old[wet], 2);
    EXPECT_DOUBLE_EQ(Bcolumnvalue[wet], 1.0);
    EXPECT_EQ(Bnocells[b], 4);
    EXPECT_NEAR(Bdepth[b], 2.0, 1e-12);
}

// The flow moves into the new cells once per rebuild; the discharge groups'
// faces are the geometry's (metric), whatever the options: BedMake sets up
// none of them.
TEST_F(BedCells, TransferOncePerRebuildAndNoDischargeAreas) {
    struct Case {
        bool transient;
        int f314a, f314b;
        int areas, defaults;  // calls expected after the rebuild
    };
    const Case cases[] = {{true, 0, 0, 0, 0}, {true, 2, 0, 0, 0}, {true, 0, 3, 0, 0}, {false, 0, 0, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "transient " << k.transient << ", F 314 " << k.f314a << " " << k.f314b);
        resetCaseState();
        logTruncate();
        if (k.transient) Freal(17) = 10.0;
        Fint(314, 1) = k.f314a;
        Fint(314, 2) = k.f314b;
        Fint(521) = 1;
        allocateBedCase(8, 8, 5);
        firstBedMake({uniformBlock(2, 2, 2, 1.0)});
        const int areas = setDischargeAreasCalls(), defaults = defaultDischargeGroupsCalls();
        MorphTimestamps[15] = MorphTimestamps[16] = 0.0;

        rebuildColumnBlocks({uniformBlock(2, 2, 3, 1.0)});
        BedMake();
        EXPECT_EQ(setDischargeAreasCalls() - areas, k.areas);
        EXPECT_EQ(defaultDischargeGroupsCalls() - defaults, k.defaults);
        if (k.transient) {
            EXPECT_EQ(GridRegenerated, 0);
            EXPECT_GT(MorphTimestamps[15], 0.0);
            EXPECT_GE(MorphTimestamps[16], MorphTimestamps[15]);
        } else {
            // Without old values nothing is carried over; the rebuild stays pending.
            EXPECT_EQ(GridRegenerated, 1);
            EXPECT_EQ(MorphTimestamps[15], 0.0);
        }
        // A call without a rebuild transfers nothing.
        BedMake();
        EXPECT_EQ(setDischargeAreasCalls() + defaultDischargeGroupsCalls() - areas - defaults, k.areas + k.defaults);
        EXPECT_EQ(countOf(log(), "Start BedMake\n"), 3);
        EXPECT_EQ(countOf(log(), "End BedMake\n"), 3);
    }
}

TEST_F(BedCells, PausePointsHoldAComputationThreadOnly) {
    struct Point {
        int flag;
        const char* text;
    };
    const Point points[] = {{5, "PauseFlag = 5, before interpolation"},
                            {6, "PauseFlag = 6, after interpolation"},
                            {40, "PauseFlag = 40"}};
    Freal(17) = 10.0;
    allocateBedCase(8, 8, 5);
    firstBedMake({uniformBlock(2, 2, 2, 1.0)});
    for (const Point& p : points) {
        SCOPED_TRACE(p.text);
        rebuildColumnBlocks({uniformBlock(2, 2, 2, 1.0)});
        StatusText.set("");
        PauseFlag = p.flag;
        std::atomic<bool> done{false};
        std::thread run([&] {
            ComputationThreadMark mark;
            BedMake();
            done = true;
        });
        bool held = false;
        for (int k = 0; k < 5000 && !held; ++k) {
            held = StatusText.equals(p.text);
            if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(held);
        EXPECT_FALSE(done.load());
        PauseFlag = 0;
        run.join();
        EXPECT_TRUE(done.load());
    }
    // Outside a computation thread no one could release the wait: it is skipped.
    for (const Point& p : points) {
        rebuildColumnBlocks({uniformBlock(2, 2, 2, 1.0)});
        PauseFlag = p.flag;
        BedMake();
        EXPECT_EQ(GridRegenerated, 0);
    }
    PauseFlag = 0;
}

TEST_F(BedCells, SideBedCellListsUnderTheGroupFaces) {
    Fint(394) = 1;
    allocateBedCase(8, 8, 5);
    buildColumnBlocks({uniformBlock(3, 1, 2, 1.0)});
    const int low1 = lowestCellAt(2, 2), low2 = lowestCellAt(3, 2), up1 = Ccellt[low1];
    // Faces: 1 west of low1, 2 west of up1, 3 a bed face under low2, 4 east of the last upper cell.
    NoSurfaces = 4;
    Fcell1[1] = 0, Fcell2[1] = low1;
    Fcell1[2] = 0, Fcell2[2] = up1;
    Fcell1[3] = 0, Fcell2[3] = low2;
    Fcell1[4] = Ccellt[lowestCellAt(4, 2)], Fcell2[4] = 0;
    DischargeGroup* g = DischargeGroups;
    g[1].surfno = 3, g[1].surflist[0] = 1, g[1].surflist[1] = 2, g[1].surflist[2] = 3;
    g[2].surfno = 2, g[2].surflist[0] = 2, g[2].surflist[1] = 4;  // faces above the lowest cells only
    g[3].surfno = 0, g[3].sidebedcell[0] = 77;                      // no faces: left alone
    g[4].surfno = 10001;                                              // more bed faces than the list holds
    for (int k = 0; k < g[4].surfno; ++k) g[4].surflist[k] = 1;
    NoBedCells = 0;
    GridRenumber = 0;
    BedMake();

    EXPECT_EQ(g[1].sidebedcell[0], 2);
    EXPECT_EQ(g[1].sidebedcell[1], pointbed[2][2]);
    EXPECT_EQ(g[1].sidebedcell[2], pointbed[3][2]);
    EXPECT_EQ(g[2].sidebedcell[0], 0);
    EXPECT_EQ(g[3].sidebedcell[0], 77);
    EXPECT_EQ(g[4].sidebedcell[0], MaxGroupBedCells - 1);
    EXPECT_EQ(g[4].sidebedcell[MaxGroupBedCells - 1], pointbed[2][2]);
    EXPECT_EQ(countOf(log(), "Warning: discharge group 4 lists more than 9999 bed cells, the rest is left out\n"), 1);

    // Made once: later calls leave the lists while group 1's is filled.
    g[2].surflist[1] = 3;
    BedMake();
    EXPECT_EQ(g[2].sidebedcell[0], 0);
    EXPECT_EQ(countOf(log(), "Warning: discharge group"), 1);
}

TEST_F(BedCells, KeepsTheGeometryForTheNextTransfer) {
    for (int method : {0, 2}) {
        resetCaseState();
        Fint(147, 2) = method;
        allocateBedCase(8, 8, 5);
        firstBedMake({uniformBlock(2, 2, 3, 1.5)});
        const double* kept = method == 0 ? Czcenter_old : Ckdist_old;
        const double* now = method == 0 ? Czcenter : Ckdist;
        ASSERT_NE(kept, nullptr);
        for (int c = 1; c <= NoCells; ++c) EXPECT_DOUBLE_EQ(kept[c], now[c]) << c;
        EXPECT_EQ(method == 0 ? Ckdist_old : Czcenter_old, nullptr);
    }
}

TEST_F(BedCells, LayerCellsBelongToTheirColumns) {
    for (int f68 : {1, 0}) {
        SCOPED_TRACE(f68);
        resetCaseState();
        Fint(68) = f68;
        allocateBedCase(8, 8, 5);
        ColumnBlockSpec grid = uniformBlock(2, 2, 2, 1.0);
        grid.cells[1][1] = 0;
        ColumnBlockSpec layer;
        layer.kind = 1, layer.istart = 2, layer.iend = 3, layer.jstart = 2, layer.jend = 3;
        buildColumnBlocks({grid, layer});
        // One layer cell per wet column, numbered after the grid's cells.
        int c = NoCells;
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j)
                if (lowestCellAt(i, j) > 0) {
                    MGcell[i][j][1] = ++c;
                    Ckind[c] = 1;
                }
        NoCells = c;
        NoBedCells = 0;
        GridRenumber = 0;
        BedMake();
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j) {
                const int layerCell = MGcell[i][j][1];
                if (layerCell == 0) continue;
                EXPECT_EQ(Cbedcell[layerCell], f68 == 1 ? pointbed[i][j] : 0) << i << " " << j;
            }
    }
}

TEST_F(BedCells, NestedBlocksFindTheirParentsAndLevels) {
    Fint(261, 1) = 1;
    allocateBedCase(12, 8, 5);
    ColumnBlockSpec parent = uniformBlock(4, 4, 2, 1.0);
    parent.depth[0][0] = 2.0;  // column (2, 2)
    parent.cells[3][3] = 0;    // column (5, 5) dry
    ColumnBlockSpec nested = uniformBlock(2, 2, 2, 0.5, 8, 2);
    nested.nested = 1;
    buildColumnBlocks({parent, nested});
    // The nested block's grid points i 7..9, j 1..3: far away except the
    // (+i, +j) points of its four columns.
    for (int i = 7; i <= 9; ++i)
        for (int j = 1; j <= 3; ++j) Xgrid[i][j] = 100.0 + i, Ygrid[i][j] = 100.0 + j;
    Xgrid[8][2] = 2.1, Ygrid[8][2] = 2.1;  // near parent point (2, 2)
    Xgrid[9][2] = 4.1, Ygrid[9][2] = 4.0;  // near (4, 4)
    Xgrid[8][3] = 4.0, Ygrid[8][3] = 4.1;  // near (4, 4), listed first
    Xgrid[9][3] = 4.9, Ygrid[9][3] = 4.95; // nearest (5, 5) is dry: (4, 5)
    NoInterfaceFaces = 2;
    NoBedCells = 0;
    GridRenumber = 0;
    BedMake();

    EXPECT_EQ(Bparent[pointbed[8][2]], pointbed[2][2]);
    EXPECT_EQ(Bparent[pointbed[9][2]], pointbed[4][4]);
    EXPECT_EQ(Bparent[pointbed[8][3]], pointbed[4][4]);
    EXPECT_EQ(Bparent[pointbed[9][3]], pointbed[4][5]);
    EXPECT_EQ(Bparent[pointbed[3][3]], 0);  // the parent block itself has none

    EXPECT_EQ(f261ij[2][2].v[0], 8);
    EXPECT_EQ(f261ij[2][2].v[1], 2);
    EXPECT_EQ(f261ij[4][4].v[0], 8);
    EXPECT_EQ(f261ij[4][4].v[1], 3);
    EXPECT_EQ(f261ij[1][1].v[0], 0);  // nothing within the radius
    EXPECT_EQ(f261ij[1][1].v[1], 0);

    // Nested levels: the grid points of column (8, 2) take the parent's
    // surface 2.0, the others 1.0; the one inner point (8, 2) is then smoothed
    // forward and backward: 0.5 * 2 + 0.125 * 6 = 1.75, 0.5 * 1.75 + 0.75.
    for (int i = 7; i <= 9; ++i)
        for (int j = 1; j <= 3; ++j) zval[i][j][nk] = -50.0;
    nestedBlockLevels();
    EXPECT_DOUBLE_EQ(zval[7][1][nk], 2.0);
    EXPECT_DOUBLE_EQ(zval[7][2][nk], 2.0);
    EXPECT_DOUBLE_EQ(zval[8][1][nk], 2.0);
    EXPECT_DOUBLE_EQ(zval[9][1][nk], 1.0);
    EXPECT_DOUBLE_EQ(zval[9][3][nk], 1.0);
    EXPECT_DOUBLE_EQ(zval[7][3][nk], 1.0);
    EXPECT_DOUBLE_EQ(zval[8][2][nk], 1.625);
}

TEST_F(BedCells, BlockOutsideTheGridStopsCleanly) {
    allocateBedCase(8, 8, 5);
    buildColumnBlocks({uniformBlock(2, 2, 2, 1.0)});
    BlockTable[1].iend = 9;  // beyond ni = 8
    NoBedCells = 0;
    EXPECT_EXIT(BedMake(), ExitedWithCode(exitStatus(-1)), "");
    EXPECT_NE(log().find("Error in BedMake: block 1 (i = 2 to 9, j = 2 to 3) lies outside the grid of G 1 (ni = 8, nj = 8)\n"),
              std::string::npos);
}

}  // namespace bed_cells_test
}  // namespace
