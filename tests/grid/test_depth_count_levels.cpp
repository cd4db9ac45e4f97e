// The depth-count vertical grids (F 64 2, 5, 6, 7, 10, 12 and 32 to 37)
// through the grid generator.
//
// Most cases use a channel of 10 x 5 columns of 10 m x 2 m (block 1 at i 2..11,
// j 2..6 of G 1 13 8 11) under a surface at 10 m.
#include "grid/depth_grid_case.h"
#include "support/case_folder.h"

#include "core/grid/cell_sides.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include "grid/column_grid.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
namespace depth_count_levels_test {

namespace {

constexpr double Surface = 10.0;

class DepthCountGrid : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        stimet = 0;
        clearTimeoRecords();
    }

    // The channel with member f64 over the bed; dx, dy the column sizes.
    void channel(int f64, const BedShape& bed, double dx = 10.0, double dy = 2.0, int levels = 11) {
        Fint(64) = f64;
        allocateGridArrays(13, 8, levels);
        NoBlocks = 1;
        fillBlockPoints(setDepthBlock(1, 2, 11, 2, 6), 0.0, dx, dy, Surface, bed);
    }
};

BedShape flat(double bed) {
    return [bed](double, double) { return bed; };
}

TEST_F(DepthCountGrid, UniformChannelHasEvenLayers) {
    // Depth 2: members scaled by MaxDepth + 1e-10 fall just short of nk levels.
    struct Case { int f64; std::size_t cells; };
    const Case cases[] = {{2, 9}, {32, 9}, {5, 10}, {35, 10}, {6, 10}, {36, 10}, {7, 10}, {37, 10}, {10, 10}, {12, 10}};
    for (const Case& t : cases) {
        SCOPED_TRACE("F 64 " + std::to_string(t.f64));
        channel(t.f64, flat(8.0));
        ASSERT_EQ(Unstructure(), 1);
        EXPECT_EQ(NoCells, static_cast<int>(50 * t.cells));
        for (int i = 2; i <= 11; ++i)
            for (int j = 2; j <= 6; ++j) {
                const std::vector<int> cells = cellsOf(i, j);
                ASSERT_EQ(cells.size(), t.cells) << i << " " << j;
                for (std::size_t m = 0; m < cells.size(); ++m)
                    for (int corner = 1; corner <= 4; ++corner) {
                        EXPECT_NEAR(cornerLevel(cells[m], corner), 8.0 + 2.0 * m / t.cells, 1e-9);
                        EXPECT_NEAR(cornerLevel(cells[m], corner + 4), 8.0 + 2.0 * (m + 1) / t.cells, 1e-9);
                    }
            }
        expectSoundLayeredGrid();
        EXPECT_NEAR(layerGridVolume(), 50 * 20 * 2.0, 1e-9);
    }
}

TEST_F(DepthCountGrid, ShallowCornerPinchesTheLowerCellsOnItsBed) {
    // F 64 2: grid point (5, 3) shallower than the dry limit has one level.
    channel(2, [](double x, double y) { return x == 40.0 && y == 4.0 ? 9.99 : 8.0; });
    Freal(94, 1) = 0.05;
    Freal(94, 2) = 0.2;
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(nolevelsij[5][3], 1);
    // The point is corner 3 of column (5, 3), 1 of (6, 4), 2 of (5, 4), 4 of (6, 3).
    struct Column { int i, j, corner; };
    for (const Column& col : {Column{5, 3, 3}, Column{6, 4, 1}, Column{5, 4, 2}, Column{6, 3, 4}}) {
        const std::vector<int> cells = cellsOf(col.i, col.j);
        ASSERT_EQ(cells.size(), 9u);
        for (std::size_t m = 0; m + 1 < cells.size(); ++m) {
            EXPECT_EQ(cornerLevel(cells[m], col.corner), 9.99);
            EXPECT_EQ(cornerLevel(cells[m], col.corner + 4), 9.99);
        }
        EXPECT_EQ(cornerLevel(cells.back(), col.corner), 9.99);
        EXPECT_EQ(cornerLevel(cells.back(), col.corner + 4), 10.0);
    }
    expectSoundLayeredGrid();
    EXPECT_NEAR(layerGridVolume(), wetColumnVolume(Surface), 1e-9);
}

TEST_F(DepthCountGrid, BedLayerBesideADeeperColumn) {
    // F 64 6: depth 1 up to grid line 5, depth 3 from grid line 6 on; one point
    // just above F 86 and one just below it.
    channel(6, [](double x, double y) {
        if (x == 20.0 && y == 6.0) return Surface - 0.0011;
        if (x == 20.0 && y == 0.0) return Surface - 0.0009;
        return x <= 40.0 ? 9.0 : 7.0;
    });
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(nolevelsij[3][4], 3);  // never fewer than three above F 86
    EXPECT_EQ(nolevelsij[3][1], 1);
    EXPECT_EQ(nolevelsij[5][4], 6);
    EXPECT_EQ(nolevelsij[6][4], 11);
    for (int j = 2; j <= 6; ++j) {
        const std::vector<int> shallow = cellsOf(5, j), deep = cellsOf(6, j);
        ASSERT_EQ(shallow.size(), 5u);
        ASSERT_EQ(deep.size(), 10u);
        const int diff = 5;
        // The lowest cells are neighbours; the deeper column's cells 2..diff+1
        // face a wall; the rest meet at the same level.
        EXPECT_EQ(Ccelle[shallow[0]], deep[0]);
        EXPECT_EQ(Ccellw[deep[0]], shallow[0]);
        for (int p = 2; p <= diff + 1; ++p) EXPECT_EQ(Ccellw[deep[p - 1]], 0) << p;
        for (int p = diff + 2; p <= 10; ++p) {
            EXPECT_EQ(Ccellw[deep[p - 1]], shallow[p - diff - 1]);
            EXPECT_EQ(Ccelle[shallow[p - diff - 1]], deep[p - 1]);
        }
        // At the shared grid points the deeper column's lowest cell spans the
        // first layer and cells 2..6 have no height.
        for (int p = 2; p <= diff + 1; ++p) EXPECT_NEAR(cornerLevel(deep[p - 1], 4), cornerLevel(deep[p - 1], 8), 1e-12);
    }
    expectSoundLayeredGrid();
    EXPECT_NEAR(layerGridVolume(), wetColumnVolume(Surface), 1e-9 * wetColumnVolume(Surface));
}

TEST_F(DepthCountGrid, SteepStepKeepsSameLevelNeighbours) {
    // F 64 7 on 1 m columns: the bed rises by 3 m between grid lines 5 and 6.
    channel(7, [](double x, double) { return x <= 4.0 ? 5.0 : 8.0; }, 1.0, 1.0);
    ASSERT_EQ(Unstructure(), 1);
    for (int j = 1; j <= 6; ++j) {
        EXPECT_EQ(cornermarkij[6][j], 1) << j;  // the higher end
        EXPECT_NE(cornermarkij[5][j], 1) << j;
    }
    for (int j = 2; j <= 6; ++j) {
        const std::vector<int> low = cellsOf(6, j), high = cellsOf(7, j);
        ASSERT_EQ(low.size(), 10u);
        ASSERT_EQ(high.size(), 6u);
        // Across the marked line: same levels, not bed to bed.
        for (std::size_t p = 0; p < high.size(); ++p) {
            EXPECT_EQ(Ccellw[high[p]], low[p + 4]);
            EXPECT_EQ(Ccelle[low[p + 4]], high[p]);
        }
        for (std::size_t p = 0; p < 4; ++p) EXPECT_EQ(Ccelle[low[p]], 0);
        // The lower column's cells reach below the marked point's bed.
        EXPECT_LT(cornerLevel(low[0], 3), 8.0 - 1.0);
    }
    expectSoundLayeredGrid();
}

TEST_F(DepthCountGrid, ShorelineCutMovesDryCornersTowardsTheWater) {
    // F 64 10: the first grid row is dry, the others 0.6 m deep.
    struct Case { double dryDepth, limit, t; };
    const Case cases[] = {{-0.2, 0.5, 0.25}, {-2.0, 0.5, 0.5}, {-2.0, 0.9, 2.0 / 2.6}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.dryDepth);
        channel(10, [&](double, double y) { return y == 0.0 ? Surface - t.dryDepth : Surface - 0.6; });
        Freal(89) = t.limit;
        ASSERT_EQ(Unstructure(), 1);
        for (int i = 2; i <= 11; ++i) {
            const std::vector<int> cells = cellsOf(i, 2);
            ASSERT_EQ(cells.size(), 10u);
            // Corner 1 north along the west side, corner 2 along the east side;
            // at a dry corner every level lies at the surface, so the whole
            // corner line of the column moves with them.
            for (int c : cells) {
                for (int corner : {1, 5}) {
                    EXPECT_NEAR(Px[cornerPoint(corner)[c]], Xgrid[i - 1][1], 1e-12);
                    EXPECT_NEAR(Py[cornerPoint(corner)[c]], 2.0 * t.t, 1e-12);
                }
                for (int corner : {2, 6}) {
                    EXPECT_NEAR(Px[cornerPoint(corner)[c]], Xgrid[i][1], 1e-12);
                    EXPECT_NEAR(Py[cornerPoint(corner)[c]], 2.0 * t.t, 1e-12);
                }
            }
            // The wet corners stay on the grid points.
            EXPECT_EQ(Py[Cpoint4[cells[0]]], 2.0);
        }
        expectSoundLayeredGrid();
    }
}

TEST_F(DepthCountGrid, ShallowOneCellSidesAreCut) {
    // Two one-cell columns (i 2 and 3, j 2); their shared side has the grid
    // points (2, 1) and (2, 2).
    struct Case { int f64; double a, b; bool joined; };
    const Case cases[] = {
        {12, 0.0004, 0.0005, false}, {12, 0.0006, 0.0005, true}, {12, -0.5, 0.0009, false},
        {12, -0.5, 0.0011, true},    {2, 0.0004, 0.0005, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(std::to_string(t.f64) + ": " + std::to_string(t.a) + " " + std::to_string(t.b));
        Fint(64) = t.f64;
        allocateGridArrays(6, 5, 11);
        Freal(94, 1) = 0.0001;
        Freal(94, 2) = 0.01;
        NoBlocks = 1;
        fillBlockPoints(setDepthBlock(1, 2, 3, 2, 2), 0.0, 1.0, 1.0, Surface, [&](double x, double y) {
            if (x == 1.0) return Surface - (y == 0.0 ? t.a : t.b);
            return Surface - 0.0005;
        });
        ASSERT_EQ(Unstructure(), 1);
        const int west = static_cast<int>(zval[2][2][0]), east = static_cast<int>(zval[3][2][0]);
        ASSERT_EQ(cellsOf(2, 2).size(), 1u);
        ASSERT_EQ(cellsOf(3, 2).size(), 1u);
        EXPECT_EQ(Ccelle[west], t.joined ? east : 0);
        EXPECT_EQ(Ccellw[east], t.joined ? west : 0);
        expectSoundLayeredGrid();
    }
}

TEST_F(DepthCountGrid, F209ScalesOnlyTheMembersOfMaxDepth) {
    // Depth 1 everywhere; F 209 below the depth caps the counts at nk.
    struct Case { int f64; double f209; std::size_t cells; };
    const Case cases[] = {{2, -1, 9}, {2, 4, 4}, {32, 4, 4}, {12, 4, 10}, {6, 4, 10}, {5, 4, 10}, {2, 0.5, 10}};
    for (const Case& t : cases) {
        SCOPED_TRACE("F 64 " + std::to_string(t.f64) + ", F 209 " + std::to_string(t.f209));
        channel(t.f64, flat(9.0));
        Freal(209) = t.f209;
        ASSERT_EQ(Unstructure(), 1);
        for (int i = 2; i <= 11; ++i)
            for (int j = 2; j <= 6; ++j) ASSERT_EQ(cellsOf(i, j).size(), t.cells) << i << " " << j;
        expectSoundLayeredGrid();
        EXPECT_NEAR(layerGridVolume(), 50 * 20 * 1.0, 1e-9);
    }
}

TEST_F(DepthCountGrid, BlockWithoutLevelsOfItsOwnGetsUniformLayers) {
    for (int f64 : {2, 5, 6, 7, 10, 12}) {
        SCOPED_TRACE("F 64 " + std::to_string(f64));
        channel(f64, flat(3.0));
        BlockRecord& b = BlockTable[1];
        b.interpolate = 0;
        b.levels = 4;
        b.height = 2.0;
        b.waterlevel = 10.0;
        ASSERT_EQ(Unstructure(), 1);
        EXPECT_EQ(NoCells, 200);
        for (int i = 1; i <= 11; ++i)
            for (int j = 1; j <= 6; ++j) {
                EXPECT_EQ(zval[i][j][1], 8.0);
                EXPECT_EQ(nolevelsij[i][j], 5);
            }
        for (int i = 2; i <= 11; ++i)
            for (int j = 2; j <= 6; ++j) {
                const std::vector<int> cells = cellsOf(i, j);
                ASSERT_EQ(cells.size(), 4u);
                for (std::size_t m = 0; m < 4; ++m)
                    for (int corner = 1; corner <= 4; ++corner)
                        EXPECT_NEAR(cornerLevel(cells[m], corner), 8.0 + 0.5 * m, 1e-9);
            }
        expectSoundLayeredGrid();
        EXPECT_NEAR(layerGridVolume(), 50 * 20 * 2.0, 1e-9);
    }
}

TEST_F(DepthCountGrid, SlopingValleyWithDryBanksIsSound) {
    // A sloping channel with a V-shaped cross-section whose banks rise above
    // the surface: counts step between every pair of columns.
    const BedShape valley = [](double x, double y) {
        return 8.2 - 0.012 * x + 0.48 * std::fabs(y - 5.0) + 0.05 * std::sin(0.3 * x + y);
    };
    for (int f64 : {2, 5, 6, 7, 10, 12, 32, 35, 36, 37}) {
        SCOPED_TRACE("F 64 " + std::to_string(f64));
        channel(f64, valley);
        ASSERT_EQ(Unstructure(), 1);
        ASSERT_GT(NoCells, 0);
        expectSoundLayeredGrid();
        // Every lowest cell stands on the bed (or the surface where the bed
        // lies above it), so the cells hold the water; the shoreline cut
        // moves corners in plan.
        if (f64 != 10) {
            EXPECT_NEAR(layerGridVolume(), wetColumnVolume(Surface), 1e-9 * wetColumnVolume(Surface));
        }
        // One point per grid point and position.
        std::vector<std::vector<double>> at;
        for (int p = 1; p <= NoPoints; ++p) at.push_back({Px[p], Py[p], Pz[p]});
        std::sort(at.begin(), at.end());
        EXPECT_EQ(std::adjacent_find(at.begin(), at.end()), at.end());
    }
}

}  // namespace

}  // namespace depth_count_levels_test
}  // namespace
