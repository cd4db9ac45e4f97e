// The limits the bed-change variants share, on the box grid (block 1:
// columns i = 2..5, j = 2..4 of 1 m2, water 1 m deep over a bed at 0 m).
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/bed_change.h"
#include "core/morphology/bed_layers.h"

#include <set>
#include <utility>
#include <vector>

namespace {

class BedLimits : public CaseFolderTest {
protected:
    BoxGridShape shape{4, 0, 3, 2};

    // Every bed point raised 0.3 m above the initial bed at 0 m, the bed
    // change field marked, no flux at any column.
    void build() {
        nfractions = 1;
        buildBoxGrid(shape);
        BlockTable[1].active = 1;
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) {
                Surfaces[0][p][q] = zval[p][q][1];
                zval[p][q][1] += 0.3;
                Surfaces[1][p][q] = 0.3;
            }
        for (int b = 1; b <= NoBedCells; ++b) Binflow[b] = 0.0;
        Freal(11, 1) = 2.65;
        Freal(26) = 0.6;
        BedOutflowMoveDefect = 0.0;
    }
};

TEST_F(BedLimits, EdgeErosionLimitMovesOnlyTheEdgePointsItNames) {
    using Points = std::set<std::pair<int, int>>;
    struct Case {
        const char* name;
        int f222;
        int i, j;       // the column with the flux
        double flux;    // its Binflow (kg/s)
        Points moved;   // the points back on the initial bed
        double booked;  // kg in BedOutflowMoveDefect
    } cases[] = {
        // 0.3 m x 0.5 m2 (a quarter of the two columns beside the point)
        // x 1000 x 2.65 x 0.6 per point
        {"1: outflow on the east edge", 1, 5, 3, -2.0, {{5, 3}, {5, 2}}, 2 * 238.5},
        {"1: outflow on the south edge", 1, 3, 2, -2.0, {{2, 1}, {3, 1}}, 2 * 238.5},
        {"1: domain corner, two sides missing", 1, 5, 4, -2.0, {}, 0.0},
        {"1: inflow is left alone", 1, 5, 3, 2.0, {}, 0.0},
        {"1: inner column", 1, 3, 3, -2.0, {}, 0.0},
        {"1: flux below 1e-10", 1, 5, 3, -1e-11, {}, 0.0},
        {"2: inflow on the west edge", 2, 2, 3, 2.0, {{1, 3}, {1, 2}}, 0.0},
        {"2: outflow at a corner, both its edges", 2, 5, 4, -2.0, {{5, 4}, {5, 3}, {4, 4}}, 0.0},
        {"2: inner column", 2, 3, 3, 2.0, {}, 0.0},
        {"3: outflow, all four corners", 3, 3, 3, -2.0, {{3, 3}, {2, 3}, {2, 2}, {3, 2}}, 0.0},
        {"3: inflow is left alone", 3, 3, 3, 2.0, {}, 0.0},
        {"0: off", 0, 5, 3, -2.0, {}, 0.0},
        {"4: no such limit", 4, 5, 3, -2.0, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build();
        Fint(222) = c.f222;
        Binflow[pointbed[c.i][c.j]] = c.flux;
        limitEdgeErosion();
        for (int p = 1; p <= 5; ++p)
            for (int q = 1; q <= 4; ++q) {
                SCOPED_TRACE(testing::Message() << "point " << p << "," << q);
                EXPECT_NEAR(zval[p][q][1], c.moved.count({p, q}) ? 0.0 : 0.3, 1e-12);
                EXPECT_EQ(Surfaces[1][p][q], 0.3);
            }
        EXPECT_NEAR(BedOutflowMoveDefect, c.booked, 1e-9);
        if (c.f222 != 1) continue;
        // The booked mass is what left the bed the grid shows.
        const BlockRecord& r = BlockTable[1];
        double lowered = 0;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j)
                for (int p = i - 1; p <= i; ++p)
                    for (int q = j - 1; q <= j; ++q) lowered += 0.25 * areaij[i][j] * (0.3 - zval[p][q][1]);
        EXPECT_NEAR(BedOutflowMoveDefect, lowered * 1000 * 2.65 * 0.6, 1e-9);
    }
}

// F 222 1 lowers an edge point only as far as the column's water depth
// reaches below the water level, and never raises one.
TEST_F(BedLimits, EdgeErosionLimitLowersToTheDepthOfTheColumn) {
    build();
    Fint(222) = 1;
    Binflow[pointbed[5][3]] = -1.0;
    zval[5][3][1] = -0.2;  // already below the reach of the water
    zval[5][2][nk] = 1.1;  // water 0.1 m higher: the bed may stay 0.1 m higher
    limitEdgeErosion();
    EXPECT_DOUBLE_EQ(zval[5][3][1], -0.2);
    EXPECT_NEAR(zval[5][2][1], 0.1, 1e-12);
    EXPECT_NEAR(BedOutflowMoveDefect, 0.2 * 0.5 * 1000 * 2.65 * 0.6, 1e-9);
}

// A row of columns of 1 m2 along i (or along j) on a non-erodible level
// 1 m below 0 m, each with one layer of two sizes; F 37 3 so that every
// stack array exists.
class BedSlope : public CaseFolderTest {
protected:
    std::vector<int> beds;  // the bed cells of the row in order

    void build(const std::vector<double>& levels, bool alongJ) {
        nfractions = 2;
        Fint(134) = 6;
        Fint(37) = 3;
        Fint(412) = 1;
        Fint(434) = 0;
        Freal(26) = 0.5;
        Freal(106) = 0.01;
        Freal(445) = 1.0;
        BoxGridShape shape;
        const int n = static_cast<int>(levels.size());
        shape.nx1 = alongJ ? 1 : n;
        shape.ny = alongJ ? n : 1;
        shape.nz = 1;
        buildBoxGrid(shape);
        BlockTable[1].active = 1;
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) Surfaces[3][p][q] = -1.0;
        const BlockRecord& r = BlockTable[1];
        beds.clear();
        for (int k = 0; k < n; ++k) {
            const int b = pointbed[r.istart + (alongJ ? 0 : k)][r.jstart + (alongJ ? k : 0)];
            beds.push_back(b);
            for (int l = 0; l <= Fint(134); ++l) {
                Bsolidfraction[l][b] = 0.5;
                for (int f = 0; f <= 2; ++f) BSedDistrib[l][f][b] = 0.0;
            }
            BlayerTop[b] = 0;
            BSedDistrib[0][0][b] = levels[k] + 1.0;
            BSedDistrib[0][1][b] = k % 2 ? 0.3 : 0.8;
            BSedDistrib[0][2][b] = k % 2 ? 0.7 : 0.2;
            for (int f = 0; f <= 2; ++f) Bbedchange[f][b] = Bvolleft[f][b] = 0.0;
        }
    }

    double level(int k) const {
        const int b = beds[k];
        return layerLevel(b, Bkooi[b], Bkooj[b]);
    }

    // Solid volume of size f over the row (every column 1 m2).
    double solid(int f) const {
        double v = 0;
        for (int b : beds)
            for (int l = 0; l <= BlayerTop[b]; ++l) v += BSedDistrib[l][0][b] * BSedDistrib[l][f][b] * Bsolidfraction[l][b];
        return v;
    }
};

TEST_F(BedSlope, ColumnsStandingOutAreLevelledAndEverySizeIsKept) {
    struct Case {
        const char* name;
        int option;
        double s;
        bool alongJ;
        std::vector<double> levels, expected;
    } cases[] = {
        {"a crest loses half its excess to both sides", 1, 0.0, false, {0, 1, 0}, {0.25, 0.5, 0.25}},
        {"a trough takes a quarter of its deficit from each side", 1, 0.0, false, {1, 0, 1}, {0.75, 0.5, 0.75}},
        {"within the slope limit (s L = 0.6 x 2 m)", 1, 0.6, false, {0, 1, 0}, {0, 1, 0}},
        {"above the slope limit (s L = 0.2 x 2 m)", 1, 0.2, false, {0, 1, 0}, {0.15, 0.7, 0.15}},
        // (0, 1, 1, 0): the second column first gives 0.25 and stands at 0.75,
        // the third, at 1.125, then sees that new level beside it.
        {"earlier moves count", 1, 0.0, false, {0, 1, 1, 0}, {0.125, 0.9375, 0.75, 0.1875}},
        {"option 1 does not look along j", 1, 0.0, true, {0, 1, 0}, {0, 1, 0}},
        {"option 2 also along j", 2, 0.0, true, {0, 1, 0}, {0.25, 0.5, 0.25}},
        {"off", 0, 0.0, false, {0, 1, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(c.levels, c.alongJ);
        Fint(451, 1) = c.option;
        Freal(451, 2) = c.s;
        const double solid1 = solid(1), solid2 = solid(2);
        limitBedSlope();
        for (std::size_t k = 0; k < c.levels.size(); ++k) EXPECT_NEAR(level(static_cast<int>(k)), c.expected[k], 1e-12);
        EXPECT_NEAR(solid(1), solid1, 1e-12);
        EXPECT_NEAR(solid(2), solid2, 1e-12);
    }
}

}  // namespace
