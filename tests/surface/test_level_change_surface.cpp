// Level-change surface algorithm on box grids with hand-set fluxes,
// velocities and accumulated changes: the accumulation and the level-change
// equation of each column, the upwind weights, the mean at every grid point
// (plain, weighted, across a block interface, at rest, with all weights 0),
// the accumulation across skipped rebuilds and the real rebuild.
//
// Box grids: block 1's columns are i 2..nx1+1, j 2..ny+1 (grid points i
// 1..nx1+1, j 1..ny+1); cells are 1 m x 1 m, the water 1 m deep.
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_change_surface.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <cmath>
#include <string>

namespace {
namespace level_change_surface_test {

namespace {

constexpr double TimeStep = 2.0;  // F 17

class LevelChangeTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    // The box with the level-change work array, the grid kept (F 37 1), still water.
    void build(int nx1, int ny, int nz = 2, int nx2 = 0) {
        spec.nx1 = nx1, spec.nx2 = nx2, spec.ny = ny, spec.nz = nz;
        spec.dz = 1.0 / nz;
        Fint(36) = 50;  // allocates Csurfacework
        buildBoxGrid(spec);
        Freal(17) = TimeStep;
        Fint(37) = 1;
        Fint(166) = 0;
        Fint(154, 1) = 0;
        Fint(58, 4) = 1;
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
    }
    // The real generator behind the box, so that a rebuild gives the same grid.
    void buildWithGenerator(int nx1, int ny) {
        build(nx1, ny);
        Fint(64) = 11;
        generateGrid();
        metric();
        BedMake();
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    }

    int lowest(int i, int j) const { return static_cast<int>(zval[i][j][0]); }
    int top(int i, int j) const {
        int c = lowest(i, j);
        while (Ccellt[c] > 0) c = Ccellt[c];
        return c;
    }
    int bed(int i, int j) const { return Cbedcell[lowest(i, j)]; }
    double& z(int i, int j) { return zval[i][j][nk]; }
    double& work(int i, int j) { return Csurfacework[bed(i, j)]; }
};

// --- levelChangeEquation --------------------------------------------------------------

TEST_F(LevelChangeTest, ColumnsAccumulateTheInflowUnderTheirTopCell) {
    build(2, 2);
    const double inflow[2][2] = {{40.0, -10.0}, {0.0, 25.0}};
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j) {
            Fflux[Csurfb[top(i, j)]] = inflow[i - 2][j - 2];
            Fflux[Csurft[top(i, j)]] = 99.0;  // out through the surface: not counted
            Fflux[Csurfb[lowest(i, j)]] = 77.0;
        }
    for (int call = 1; call <= 2; ++call) {
        levelChangeEquation();
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j) {
                // x 0.001 dt / area per call: 40 kg/s over 1 m2 for 2 s is 0.08 m.
                const double perCall = inflow[i - 2][j - 2] * 0.001 * TimeStep / 1.0;
                EXPECT_NEAR(work(i, j), call * perCall, 1e-15) << i << "," << j << " call " << call;
            }
    }
    EXPECT_EQ(Csurfacework[0], 0.0);
}

// With the top-cell storage of a transient run the change is the water the
// top cell stored since the step began, its pressure rise over 9810 Pa/m; the
// flux under the top cell no longer counts. A steady run keeps that rule.
TEST_F(LevelChangeTest, WithTopCellStorageTheLevelIsTheTopCellPressureRise) {
    build(2, 2);
    Fint(419) = 2;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 100.0 * c;
    keepStepStartTopPressures();
    const double rise[2][2] = {{0.05, -0.02}, {0.0, 0.11}};
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j) {
            Fflux[Csurfb[top(i, j)]] = 40.0;
            Cpres[top(i, j)] += 9810.0 * rise[i - 2][j - 2];
            Cpres[lowest(i, j)] += 5000.0;  // below the top cell: not counted
        }
    ASSERT_TRUE(levelFromTopCellPressure());
    levelChangeEquation();
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j) EXPECT_EQ(work(i, j), 0.0) << i << "," << j;
    levelsFromTopCellPressure();
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j) EXPECT_NEAR(work(i, j), rise[i - 2][j - 2], 1e-12) << i << "," << j;

    Freal(17) = 0.0;
    EXPECT_FALSE(levelFromTopCellPressure());
    Freal(17) = TimeStep;
    Fint(419) = 1;
    EXPECT_FALSE(levelFromTopCellPressure());
}

TEST_F(LevelChangeTest, ColumnOfOneCellAddsNothing) {
    build(1, 1, 1);
    const int c = lowest(2, 2);
    Fflux[Csurft[c]] = 50.0;
    Fflux[Csurfb[c]] = 50.0;
    work(2, 2) = 0.3;
    levelChangeEquation();
    EXPECT_EQ(work(2, 2), 0.3);
}

TEST_F(LevelChangeTest, LevelEquationCoefficientsFollowTheNetInflowFroudeNumber) {
    // One column of two cells, 1 m deep: side areas 1 m2 per side, bed 1 m2.
    // Fr comes from (F_w - F_e) and (F_s - F_n); a through-flow has Fr 0.
    struct Case {
        const char* name;
        double west, east, south, north;  // kg/s through the column's sides
        double aw, ae, as, an;
    } cases[] = {
        // Fr = 0: 0.05 |q| + 0.95 of the outflow.
        {"through-flow along i", 10000, 10000, 0, 0, 500, 10000, 0, 0},
        {"through-flow along j", 0, 0, 10000, 10000, 0, 0, 500, 10000},
        // N = 0.4 m/s, Fr 0.128: subcritical, full outflow part.
        {"slow net inflow", 1200, 400, 0, 0, 60, 400, 0, 0},
        // N = 5 m/s, Fr 1.6: supercritical, full inflow part.
        {"fast net inflow", 10000, 0, 0, 0, 10000, 0, 0, 0},
        {"fast inflow from the north", 0, 0, 0, -10000, 0, 0, 0, 10000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build(1, 1);
        for (int c = lowest(2, 2); c > 0; c = Ccellt[c]) {
            Fflux[Csurfw[c]] = 0.5 * k.west, Fflux[Csurfe[c]] = 0.5 * k.east;
            Fflux[Csurfs[c]] = 0.5 * k.south, Fflux[Csurfn[c]] = 0.5 * k.north;
        }
        levelChangeEquation();
        const int a = lowest(2, 2);
        EXPECT_NEAR(Caw[a], k.aw, 1e-9);
        EXPECT_NEAR(Cae[a], k.ae, 1e-9);
        EXPECT_NEAR(Cas[a], k.as, 1e-9);
        EXPECT_NEAR(Can[a], k.an, 1e-9);
        // Plus the storage 1000 x 1 m2 x 1 m / 2 s.
        EXPECT_NEAR(Cap[a], k.aw + k.ae + k.as + k.an + 500.0, 1e-9);
    }
}

TEST_F(LevelChangeTest, UpwindWeightFadesTowardsFroudeOne) {
    struct Case {
        double Fr, inflow, outflow;  // results for q = +1 and q = -1
    } cases[] = {
        {0.3, 0.05, 1.0},  {0.5, 0.05, 1.0},   {0.75, 0.05, 0.525}, {1.0, 0.05, 1.0},
        {1.25, 0.525, 0.05}, {1.5, 1.0, 0.05}, {2.0, 1.0, 0.05},
    };
    for (const Case& k : cases) {
        EXPECT_NEAR(froudeUpwindWeight(1.0, k.Fr), k.inflow, 1e-15) << "Fr " << k.Fr;
        EXPECT_NEAR(froudeUpwindWeight(-1.0, k.Fr), k.outflow, 1e-15) << "Fr " << k.Fr;
    }
    EXPECT_NEAR(froudeUpwindWeight(-40.0, 0.2), 40.0, 1e-12);
    EXPECT_NEAR(froudeUpwindWeight(0.0, 2.0), 0.0, 0.0);
}

// --- pointUpwindWeight ----------------------------------------------------------------

TEST_F(LevelChangeTest, PointWeightByDirectionAndFroudeNumber) {
    build(1, 1);
    const int c = lowest(2, 2), b = bed(2, 2);
    Cxvel[c] = 1.0, Cyvel[c] = 0.0;
    // The point lies 1 m straight upstream of the centre.
    Cxcenter[c] = Xgrid[1][1] + 1.0;
    Cycenter[c] = Ygrid[1][1];
    struct Case {
        double Fr, weight;
    } cases[] = {{0.3, 1.0}, {0.5, 1.0}, {0.75, 0.75}, {1.0, 0.5}, {1.5, 0.0}, {2.0, 0.0}};
    for (const Case& k : cases) {
        Bfroude[b] = k.Fr;
        EXPECT_NEAR(pointUpwindWeight(c, 1, 1), k.weight, 1e-12) << "Fr " << k.Fr;
    }
    // Across the flow: half, whatever the Froude number.
    Cxcenter[c] = Xgrid[1][1];
    Cycenter[c] = Ygrid[1][1] + 1.0;
    for (const Case& k : cases) {
        Bfroude[b] = k.Fr;
        EXPECT_NEAR(pointUpwindWeight(c, 1, 1), 0.5, 1e-12) << "Fr " << k.Fr;
    }
}

// --- surfaceFromLevelChange -----------------------------------------------------------

TEST_F(LevelChangeTest, GridPointsTakeTheMeanOfTheirColumns) {
    struct Case {
        int option;
        double centre, edge, corner;  // point (2,2), (2,1), (1,1)
    } cases[] = {
        {0, 0.025, 0.02, 0.01},
        {1, 0.025, 0.02, 0.01},
        {-1, 0.025, 0.02, 0.01},
        // At rest every weight is 0.5: the plain mean divided by n.
        {2, 0.025 / 4, 0.02 / 2, 0.01},
        {3, 0.0, 0.0, 0.0},
        {7, 0.0, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 58 (4th) " << k.option);
        resetCaseState();
        build(2, 2);
        Fint(58, 4) = k.option;
        work(2, 2) = 0.01, work(2, 3) = 0.02, work(3, 2) = 0.03, work(3, 3) = 0.04;
        zval[2][2][nk + 1] = 5.0;  // a stale copy
        surfaceFromLevelChange();
        EXPECT_NEAR(z(2, 2), 1.0 + k.centre, 1e-15);
        EXPECT_NEAR(z(2, 1), 1.0 + k.edge, 1e-15);  // columns (2,2) and (3,2)
        EXPECT_NEAR(z(1, 1), 1.0 + k.corner, 1e-15);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_EQ(zval[i][j][nk + 1], z(i, j)) << i << "," << j;
        EXPECT_EQ(SurfaceUpdated.load(), 0);
    }
}

TEST_F(LevelChangeTest, WeightedMeanWithoutWeightFallsBackToThePlainMean) {
    build(1, 1);
    Fint(58, 4) = 2;
    const int c = lowest(2, 2);
    // The column flows at 1 m/s (Fr 0.32) straight at point (1, 1): its
    // upstream weight there is 0, the only weight of that point.
    for (int k = c; k > 0; k = Ccellt[k]) Cxvel[k] = 1.0;
    Cxcenter[c] = Xgrid[1][1] - 1.0;
    Cycenter[c] = Ygrid[1][1];
    ASSERT_EQ(pointUpwindWeight(c, 1, 1), 0.0);
    work(2, 2) = 0.05;
    surfaceFromLevelChange();
    EXPECT_NEAR(Bfroude[bed(2, 2)], 1.0 / std::sqrt(9.81), 1e-9);  // the column hydraulics ran
    EXPECT_NEAR(z(1, 1), 1.05, 1e-15);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_TRUE(std::isfinite(z(i, j))) << i << "," << j;
}

TEST_F(LevelChangeTest, GridPointOnABlockInterfaceAveragesOverBothBlocks) {
    build(2, 1, 2, 2);
    ASSERT_EQ(NoBlocks, 2);
    const BlockRecord &b1 = BlockTable[1], &b2 = BlockTable[2];
    ASSERT_EQ(Ccelle[lowest(b1.iend, 2)], lowest(b2.istart, 2));
    work(b1.iend, 2) = 0.02;
    work(b2.istart, 2) = 0.06;
    surfaceFromLevelChange();
    // Block 1's edge points and block 2's first points take both columns.
    EXPECT_NEAR(z(b1.iend, 1), 1.04, 1e-15);
    EXPECT_NEAR(z(b1.iend, 2), 1.04, 1e-15);
    EXPECT_NEAR(z(b2.istart - 1, 1), 1.04, 1e-15);
    EXPECT_NEAR(z(b2.istart - 1, 2), 1.04, 1e-15);
    // Points inside a block keep to their own columns.
    EXPECT_NEAR(z(b1.iend - 1, 1), 1.01, 1e-15);  // (0 + 0.02) / 2
    EXPECT_NEAR(z(b2.istart, 1), 1.03, 1e-15);  // (0.06 + 0) / 2
}

TEST_F(LevelChangeTest, ChangesAccumulateUntilTheGridIsRebuilt) {
    struct Case {
        int f37, f166;
        bool rebuilt;
    } cases[] = {{0, 0, true}, {1, 1, true}, {1, 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 37 " << k.f37 << ", F 166 " << k.f166);
        resetCaseState();
        buildWithGenerator(2, 2);
        Fint(37) = k.f37;
        Fint(166) = k.f166;
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j) work(i, j) = 0.08;
        SurfaceUpdated = 0;
        surfaceFromLevelChange();
        EXPECT_NEAR(z(2, 2), 1.08, 1e-12);
        EXPECT_EQ(SurfaceUpdated.load(), k.rebuilt ? 1 : 0);
        const int t = top(3, 3);
        EXPECT_NEAR(Czcenter[t] + Ckdist[t], k.rebuilt ? 1.08 : 1.0, 1e-9);
        EXPECT_NEAR(work(3, 3), k.rebuilt ? 0.0 : 0.08, 1e-15);
        // Without a rebuild the same changes are applied again at the next call.
        surfaceFromLevelChange();
        EXPECT_NEAR(z(2, 2), k.rebuilt ? 1.08 : 1.16, 1e-12);
    }
}

TEST_F(LevelChangeTest, SmoothingRunsEvenWhenNothingMoves) {
    build(3, 3);
    G26Flag[1] = 1;  // the smoothing's blocks
    Fint(58, 4) = 3;
    Fint(154, 1) = 1;
    Freal(154, 2) = 0.5;
    work(3, 3) = 0.4;
    z(2, 2) = zval[2][2][nk + 1] = 1.4;  // a bump the smoothing halves towards its neighbours
    surfaceFromLevelChange();
    EXPECT_NEAR(z(2, 2), 1.2, 1e-12);
    EXPECT_EQ(zval[2][2][nk + 1], z(2, 2));
}

TEST_F(LevelChangeTest, RebuildOverflowEndsTheRun) {
    buildWithGenerator(2, 2);
    Fint(37) = 0;
    MaxCeller = NoCells - 1;
    EXPECT_EXIT(surfaceFromLevelChange(), ::testing::ExitedWithCode(exitStatus(-4)), "");
    EXPECT_NE(log().find("Error: Unstructured arrays are too small. Increase with the F 65 data set.\n"),
              std::string::npos);
}

}  // namespace

}  // namespace level_change_surface_test
}  // namespace
