// The surface anchored to the level series of "timei", on a box of 3 x 2
// columns of two cells (water 1 m deep; columns i 2..4, j 2..3; grid points
// i 1..4, j 1..3): the series level (between records, past the last, a
// single record, none), the pins of the reference columns and groups, the
// uncoupled column equations, the edge levels, the smoothing of the copy
// levels, the time step and the rebuild.
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/series_surface.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <vector>

namespace {

constexpr double Pin = 1e20;

class SeriesSurfaceTest : public CaseFolderTest {
protected:
    BoxGridShape spec;
    std::vector<double> times, levels, seconds;

    void TearDown() override {
        TimeiTime = TimeiLevel = TimeiValue = nullptr;
        NoTimeiSteps = 0;
        CaseFolderTest::TearDown();
    }

    void build() {
        spec.nx1 = 3, spec.ny = 2, spec.nz = 2, spec.dz = 0.5;
        buildBoxGrid(spec);
        G26Flag[1] = 1;
        Fint(36) = 4;
        Fint(37) = 1;
        Freal(17) = 1.0;
        Greal(6, 4) = 0.5;
        iPres = 4, jPres = 2;
        Cf = Cpcorr;
        Equation = 1;
        K4Sweeps[1] = 10;
        stimet = 0;
    }
    void series(std::vector<double> t, std::vector<double> level, std::vector<double> second) {
        times = std::move(t), levels = std::move(level), seconds = std::move(second);
        TimeiTime = times.data();
        TimeiLevel = levels.data();
        TimeiValue = seconds.data();
        NoTimeiSteps = static_cast<int>(times.size());
    }
    int lowest(int i, int j) const { return static_cast<int>(zval[i][j][0]); }
    double& z(int i, int j) { return zval[i][j][nk]; }

    // Group g: the faces on side `side` (2 east, 3 north, 4 west) of the cells of column (i, j).
    void group(int g, int i, int j, int side) {
        ensureDischargeGroups();
        DischargeGroup& d = DischargeGroups[g];
        d.surfno = 0;
        for (int c = lowest(i, j); c > 0; c = Ccellt[c])
            d.surflist[d.surfno++] = side == 2 ? Csurfe[c] : side == 3 ? Csurfn[c] : Csurfw[c];
    }
};

// --- referenceLevelFromSeries ---------------------------------------------------------

TEST_F(SeriesSurfaceTest, ReferenceRowsArePinnedAtTheSeriesLevel) {
    struct Case {
        const char* name;
        std::vector<double> t, level, second;
        double now;
        double g, f;  // the two levels the columns are pinned at
    } cases[] = {
        {"between two records", {0, 10}, {1.2, 1.4}, {1.1, 1.3}, 5.0, 1.3, 1.2},
        {"past the last record", {0, 10}, {1.2, 1.4}, {1.1, 1.3}, 20.0, 1.4, 1.3},
        {"a single record", {3}, {1.25}, {1.15}, 50.0, 1.25, 1.15},
        {"no records", {}, {}, {}, 5.0, 1.0, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build();
        series(k.t, k.level, k.second);
        stimet = k.now;
        Gint(6, 2) = 1;
        iPres2 = 2, jPres2 = 2;
        Gint(6, 3) = 1;
        group(1, 4, 3, 2);  // east side of column (4, 3)
        Fint(250) = 2;
        group(2, 2, 3, 4);  // west side of column (2, 3)
        for (int c = 1; c <= NoCells; ++c) Cap[c] = 7.0, Csource[c] = 0.0;
        referenceLevelFromSeries();
        // Corrections against the top level 1.0 of every column.
        struct Pinned {
            int i, j;
            double level;
        } pins[] = {{4, 2, k.g}, {2, 2, k.f}, {4, 3, k.g}, {2, 3, k.g}};
        for (const Pinned& p : pins) {
            const int c = lowest(p.i, p.j);
            EXPECT_EQ(Cap[c], Pin) << p.i << "," << p.j;
            EXPECT_NEAR(Csource[c] / Pin, p.level - 1.0, 1e-12) << p.i << "," << p.j;
            EXPECT_EQ(Cap[Ccellt[c]], 7.0) << "only the lowest cell";
        }
        EXPECT_EQ(Cap[lowest(3, 2)], 7.0);
        EXPECT_EQ(Cap[lowest(3, 3)], 7.0);
    }
}

TEST_F(SeriesSurfaceTest, NoSecondReferenceWithoutG6Second) {
    build();
    series({0}, {1.5}, {2.0});
    Gint(6, 2) = 0;
    iPres2 = 2, jPres2 = 2;
    for (int c = 1; c <= NoCells; ++c) Cap[c] = 7.0;
    referenceLevelFromSeries();
    EXPECT_EQ(Cap[lowest(2, 2)], 7.0);
    EXPECT_NEAR(Csource[lowest(4, 2)] / Pin, 0.5, 1e-12);
}

// --- surfaceFromSeries ---------------------------------------------------------------

TEST_F(SeriesSurfaceTest, UncoupledColumnsMoveOnlyAroundThePinnedColumn) {
    // With sweeps the pinned column solves to its correction 0.3; without
    // them Cf keeps its start 2 Csource / Cap, twice that.
    for (int sweeps : {10, 0}) {
        SCOPED_TRACE(::testing::Message() << sweeps << " sweeps");
        resetCaseState();
        build();
        K4Sweeps[1] = sweeps;
        series({0}, {1.3}, {0.0});
        SurfaceUpdated = 0;
        surfaceFromSeries();
        const double cf = sweeps ? 0.3 : 0.6;
        EXPECT_NEAR(Cf[lowest(4, 2)], cf, 1e-12);
        for (int c = 1; c <= NoCells; ++c) {
            if (c != lowest(4, 2)) {
                EXPECT_EQ(Cf[c], 0.0) << c;
            }
        }
        // G 6 (4th) 0.5 x the mean over the point's columns.
        EXPECT_NEAR(z(4, 1), 1.0 + 0.5 * cf, 1e-12);      // one column
        EXPECT_NEAR(z(3, 1), 1.0 + 0.5 * cf / 2, 1e-12);  // two
        EXPECT_NEAR(z(4, 2), 1.0 + 0.5 * cf / 2, 1e-12);
        EXPECT_NEAR(z(3, 2), 1.0 + 0.5 * cf / 4, 1e-12);  // four
        EXPECT_EQ(z(2, 2), 1.0);
        EXPECT_EQ(z(1, 3), 1.0);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_EQ(zval[i][j][nk + 1], z(i, j)) << i << "," << j;
        EXPECT_EQ(SurfaceUpdated.load(), 1);
        EXPECT_EQ(stimet, 0.0);  // F 37 1: no time step
    }
}

TEST_F(SeriesSurfaceTest, OutflowGroupIsPinnedToo) {
    build();
    series({0}, {1.2}, {0.0});
    Gint(6, 3) = 1;
    group(1, 2, 3, 4);  // west side of column (2, 3)
    surfaceFromSeries();
    EXPECT_NEAR(Cf[lowest(2, 3)], 0.2, 1e-12);
    EXPECT_NEAR(z(1, 3), 1.1, 1e-12);
}

TEST_F(SeriesSurfaceTest, EdgeLevelsCopyTheLineInsideTheDryEdge) {
    for (int f187 : {0, 1}) {
        SCOPED_TRACE(f187);
        resetCaseState();
        build();
        series({0}, {1.3}, {0.0});
        Fint(187) = f187;
        surfaceFromSeries();
        // Beyond the north row the columns are dry: its edge points take the
        // levels of the line inside.
        EXPECT_NEAR(z(4, 3), f187 ? 1.0 + 0.5 * 0.3 / 2 : 1.0, 1e-12);
        EXPECT_NEAR(z(3, 3), f187 ? 1.0 + 0.5 * 0.3 / 4 : 1.0, 1e-12);
        EXPECT_EQ(zval[4][3][nk + 1], z(4, 3));
    }
}

TEST_F(SeriesSurfaceTest, SmoothingOfTheCopyLevelsTakesThreeNeighboursAtTheLineEnds) {
    build();
    Fint(36) = 5;  // nothing solved: only the smoothing moves levels
    Fint(154, 1) = 1;
    Freal(154, 2) = 0.5;
    zval[2][2][nk + 1] = 1.4;
    surfaceFromSeries();
    // Line i = 2: the inner point, then both ends with the new inner value.
    const double p22 = 0.5 * 1.4 + 0.5 * 0.25 * 4.0;
    const double p21 = 0.5 * 1.0 + 0.5 * 0.3333333 * (1.0 + 1.0 + p22);
    EXPECT_NEAR(z(2, 2), p22, 1e-12);
    EXPECT_NEAR(z(2, 1), p21, 1e-12);
    EXPECT_NEAR(z(2, 3), p21, 1e-12);
    // Line i = 3 reads line 2's new levels.
    const double p32 = 0.5 * 1.0 + 0.5 * 0.25 * (p22 + 3.0);
    EXPECT_NEAR(z(3, 2), p32, 1e-12);
    EXPECT_NEAR(z(3, 1), 0.5 * 1.0 + 0.5 * 0.3333333 * (p21 + 1.0 + p32), 1e-12);
    // The block's first and last lines are not smoothed.
    EXPECT_EQ(z(1, 2), 1.0);
    EXPECT_EQ(z(4, 2), 1.0);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(zval[i][j][nk + 1], z(i, j)) << i << "," << j;
}

TEST_F(SeriesSurfaceTest, TimeStepAndRebuild) {
    struct Case {
        int f36, f37;
        double time;  // stimet afterwards
        bool rebuilt;
    } cases[] = {{4, 0, 5.0, true}, {4, 1, 4.0, false}, {1, 0, 4.0, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 36 " << k.f36 << ", F 37 " << k.f37);
        resetCaseState();
        build();
        Fint(64) = 11;
        generateGrid();
        metric();
        BedMake();
        Fint(36) = k.f36;
        Fint(37) = k.f37;
        // The series rises from 1.0 at 0 s to 2.0 at 10 s.
        series({0, 10}, {1.0, 2.0}, {0.0, 0.0});
        stimet = 4.0;
        SurfaceUpdated = 0;
        surfaceFromSeries();
        EXPECT_DOUBLE_EQ(stimet, k.time);
        EXPECT_EQ(SurfaceUpdated.load(), 1);
        const double moved = k.f36 == 4 ? 0.5 * (k.time / 10.0) : 0.0;  // G 6 (4th) x the correction
        EXPECT_NEAR(z(4, 1), 1.0 + moved, 1e-12);
        int t = lowest(4, 2);
        while (Ccellt[t] > 0) t = Ccellt[t];
        const double top = Czcenter[t] + Ckdist[t];
        if (k.rebuilt && moved > 0) {
            EXPECT_GT(top, 1.0 + 1e-6);
        } else {
            EXPECT_NEAR(top, 1.0, 1e-12);
        }
    }
}

}  // namespace
