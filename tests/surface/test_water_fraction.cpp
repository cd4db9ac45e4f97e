// Water fraction of the slide block on a block of three columns (west,
// middle, east along x) of four 0.5 m cells, with hand-set pressures,
// indicators, wet counters and water levels: the force walk, the relaxation
// and smoothing, the wet counters and their upward spread, the level steps
// and their smoothing, the fill-point variants, the solved variant, the
// column-integral variant, and the dispatcher's refusals.
//
// Cells are numbered column by column from the bed: the west column holds
// cells 1..4, the middle 5..8, the east 9..12; centres at 0.25, 0.75, 1.25
// and 1.75 m; side faces 0.5 m2, bed faces 1 m2.
#include "core/flow/water_solve_support.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/water_fraction.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double C3 = 100.0, C4 = 0.8;  // F 236 3rd and 4th values

class WaterFractionTest : public CaseFolderTest {
protected:
    BoxGridShape spec;
    double* savedLevels = nullptr;

    void TearDown() override {
        if (savedLevels) Bwaterlevel = savedLevels;
        CaseFolderTest::TearDown();
    }

    // Three columns of four cells (or as given), slides on, a time step of 1 s.
    void build(int columns = 3, int nz = 4, double dt = 1.0) {
        Fint(236, 1) = 2;  // Cwaterfrac, Cwet, Bwaterlevel
        Freal(17) = dt;    // Cxvel_old
        spec.nx1 = columns, spec.ny = 1, spec.nz = nz, spec.dz = 0.5;
        buildBoxGrid(spec);
        Freal(236, 3) = C3;
        Freal(236, 4) = C4;
        Fint(206) = 0;
        hydrostatic({0.0, 0.0, 0.0});
        for (int c = 0; c <= NoCells; ++c) {
            Cwaterfrac[c] = 0.0, Cwet[c] = 0;
            if (Cxvel_old) Cxvel_old[c] = 0.0;
        }
        for (int b = 0; b <= NoBedCells; ++b) Bwaterlevel[b] = 0.0;
    }
    // Hydrostatic pressures under a 2 m surface plus an offset per column.
    void hydrostatic(const std::vector<double>& offset) {
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = 9810.0 * (2.0 - Czcenter[c]) + offset[column(c)];
    }
    // Runs without the level array (steps 4 to 6 then do nothing).
    void withoutLevels() {
        savedLevels = Bwaterlevel;
        Bwaterlevel = nullptr;
    }
    int column(int c) const { return (c - 1) / spec.nz; }
    int cell(int col, int level) const { return col * spec.nz + level + 1; }  // level 0 at the bed
    void setProfile(int col, const std::vector<double>& bottomUp) {
        for (int k = 0; k < spec.nz; ++k) Cwaterfrac[cell(col, k)] = bottomUp[k];
    }
};

// The indicator without relaxation: force per bed area (plus the velocity
// term) against the cell's pressure.
double indicator(double perArea, double p) { return perArea / (p * C4 + C3 + 1e-20); }

// --- waterFraction ------------------------------------------------------------------

TEST_F(WaterFractionTest, ForceOfTheColumnAboveEachCell) {
    build();
    // West 0, middle +1000, east +3000 Pa on every level: 1000 Pa across the
    // west column's east side, 2000 across the east column's west side, 1500
    // (half of 3000 over two widths) in the middle.
    hydrostatic({0.0, 1000.0, 3000.0});
    Cxvel_old[cell(0, 0)] = 0.2;  // + 2 x 0.2 x 0.25 x 1000 / 1 s
    waterFraction(1);
    // West column, top down: T = 1000 x (0.25, 0.75, 1.25, 1.75); each
    // relaxed from 0 (x 0.1) and smoothed with the middle's old 0 (x 0.875).
    const double T[4] = {1750, 1250, 750, 250};  // bottom up
    for (int k = 0; k < 4; ++k) {
        const int c = cell(0, k);
        const double extra = k == 0 ? 100.0 : 0.0;
        EXPECT_NEAR(Cwaterfrac[c], 0.875 * 0.1 * indicator(T[k] + extra, Cpres[c]), 1e-9) << k;
    }
    // Middle column, top cell: 1500 x 0.25, smoothed with the west's new value
    // and the east's old 0.
    const int m = cell(1, 3);
    EXPECT_NEAR(Cwaterfrac[m], 0.75 * 0.1 * indicator(375.0, Cpres[m]) + 0.125 * Cwaterfrac[cell(0, 3)], 1e-9);
    // East column, top cell: 2000 x 0.25, smoothed with the middle's new value.
    const int e = cell(2, 3);
    EXPECT_NEAR(Cwaterfrac[e], 0.875 * 0.1 * indicator(500.0, Cpres[e]) + 0.125 * Cwaterfrac[m], 1e-9);
}

TEST_F(WaterFractionTest, RelaxationAndSmoothingWithTheCurrentNeighbourValues) {
    build();
    withoutLevels();
    setProfile(0, {1, 1, 1, 1});
    setProfile(1, {2, 2, 2, 2});
    setProfile(2, {4, 4, 4, 4});
    waterFraction(1);
    // No force: r = 0.9 x the old value. West: 0.875 r + 0.125 middle (old);
    // middle: 0.75 r + 0.125 (new west + old east); east: 0.875 r + 0.125 new middle.
    const double west = 0.875 * 0.9 + 0.125 * 2.0;
    const double middle = 0.75 * 1.8 + 0.125 * 4.0 + 0.125 * west;
    const double east = 0.875 * 3.6 + 0.125 * middle;
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(Cwaterfrac[cell(0, k)], west, 1e-8) << k;
        EXPECT_NEAR(Cwaterfrac[cell(1, k)], middle, 1e-8) << k;
        EXPECT_NEAR(Cwaterfrac[cell(2, k)], east, 1e-8) << k;
    }
}

TEST_F(WaterFractionTest, ColumnWithoutNeighboursKeepsItsUnsmoothedRelaxation) {
    build(1);
    hydrostatic({0.0});
    setProfile(0, {2, 2, 2, 2});
    Cxvel_old[cell(0, 2)] = 0.4;
    waterFraction(1);
    for (int k = 0; k < 4; ++k) {
        const int c = cell(0, k);
        const double velocity = k == 2 ? 2 * 0.4 * 0.25 * 1000.0 : 0.0;  // no force, only the velocity term
        EXPECT_NEAR(Cwaterfrac[c], 0.9 * 2.0 + 0.1 * indicator(velocity, Cpres[c]), 1e-12) << k;
    }
}

TEST_F(WaterFractionTest, SteepAndVerticalGridLinesGiveNoNaN) {
    for (double lift : {1e6, 0.0}) {
        SCOPED_TRACE(lift);
        resetCaseState();
        build();
        hydrostatic({0.0, 500.0, 2000.0});
        for (int k = 0; k < 4; ++k) {
            const int m = cell(1, k);
            if (lift > 0) {
                Czcenter[m] += lift;  // nearly vertical lines
            } else {
                Cxcenter[m] = Cxcenter[cell(0, k)];  // the middle column straight above the west one
                Czcenter[m] += 0.1;
            }
        }
        waterFraction(1);
        for (int c = 1; c <= NoCells; ++c) EXPECT_TRUE(std::isfinite(Cwaterfrac[c])) << c;
        if (lift == 0.0) {
            // The west column's one neighbour has no plan distance: no force.
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(Cwaterfrac[cell(0, k)], 0.0) << k;
        }
    }
}

TEST_F(WaterFractionTest, DryNeedsTwoSignalsAndSpreadsUpwards) {
    build();
    withoutLevels();
    // Bottom up: wet signal, wet signal, neutral, dry signal.
    for (int col = 0; col < 3; ++col) setProfile(col, {0.5, 0.5, 1.05, 5.0});
    Cwet[cell(1, 2)] = 2;  // the middle column is already dry under its top cell
    for (int col = 0; col < 3; ++col) Cwet[cell(col, 0)] = 3;
    waterFraction(1);
    for (int col = 0; col < 3; ++col) {
        EXPECT_EQ(Cwet[cell(col, 0)], 0) << col;  // a bottom cell is wet
        EXPECT_EQ(Cwet[cell(col, 1)], -1) << col;
        EXPECT_EQ(Cwet[cell(col, 2)], col == 1 ? 2 : 0) << col;
    }
    EXPECT_EQ(Cwet[cell(0, 3)], 1);  // one dry signal: still wet
    EXPECT_EQ(Cwet[cell(1, 3)], 2);  // dry from the cell below
    EXPECT_EQ(Cwet[cell(2, 3)], 1);
    waterFraction(1);
    EXPECT_EQ(Cwet[cell(0, 3)], 2);  // the second signal
    EXPECT_EQ(Cwet[cell(2, 3)], 2);
    EXPECT_EQ(Cwet[cell(0, 1)], -2);
    EXPECT_EQ(Cwet[0], 0);
}

TEST_F(WaterFractionTest, ColumnOfOneCellIsWet) {
    build(3, 1);
    withoutLevels();
    for (int c = 1; c <= 3; ++c) Cwaterfrac[c] = 5.0, Cwet[c] = 4;
    waterFraction(1);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(Cwet[c], 0) << c;
}

TEST_F(WaterFractionTest, LevelMovesATenthTowardsTheWetCellsTop) {
    build();
    for (int col = 0; col < 3; ++col) setProfile(col, {1.05, 1.05, 1.05, 1.05});  // neutral
    for (int b = 1; b <= 3; ++b) Bwaterlevel[b] = 1.0;
    Cwet[cell(1, 3)] = 2;                     // middle: dry top cell
    Cwet[cell(2, 2)] = Cwet[cell(2, 3)] = 2;  // east: two dry cells on top
    waterFraction(1);
    // West: its wet top cell, towards 2.0; middle: towards the face at 1.5;
    // east: towards the face at 1.0.
    EXPECT_NEAR(Bwaterlevel[1], 0.9 + 0.1 * 2.0, 1e-12);
    EXPECT_NEAR(Bwaterlevel[2], 0.9 + 0.05 * (1.25 + 1.75), 1e-12);
    EXPECT_NEAR(Bwaterlevel[3], 0.9 + 0.05 * (0.75 + 1.25), 1e-12);
    // Cells above the level count one step towards dry, those below stay wet.
    const int west[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Cwet[cell(0, k)], west[k]) << k;
    EXPECT_EQ(Cwet[cell(1, 3)], 2);
}

TEST_F(WaterFractionTest, LevelSmoothingCutsPeaksAndFillsDeepDips) {
    struct Case {
        const char* name;
        double west, middle, east;  // levels before the call
        double smoothed;            // the middle level after it
    } cases[] = {
        // Every column wet: each level moves 10 % towards 2.0 first.
        {"peak", 1.0, 5.0, 1.2, 0.9 * 1.2 + 0.2},
        {"dip deeper than a cell", 1.0, -3.0, 1.2, 0.9 * 1.0 + 0.2 - 0.5},
        {"shallow dip", 1.0, 0.9, 1.2, 0.9 * 0.9 + 0.2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build();
        for (int col = 0; col < 3; ++col) setProfile(col, {1.05, 1.05, 1.05, 1.05});
        Bwaterlevel[1] = k.west, Bwaterlevel[2] = k.middle, Bwaterlevel[3] = k.east;
        waterFraction(1);
        EXPECT_NEAR(Bwaterlevel[1], 0.9 * k.west + 0.2, 1e-12);  // end columns are not smoothed
        EXPECT_NEAR(Bwaterlevel[2], k.smoothed, 1e-12);
        EXPECT_NEAR(Bwaterlevel[3], 0.9 * k.east + 0.2, 1e-12);
    }
}

// --- waterFraction2 -----------------------------------------------------------------

TEST_F(WaterFractionTest, FractionTwoCapsPeaksWithoutAVelocityTerm) {
    build();
    withoutLevels();
    for (int c = 1; c <= NoCells; ++c) Cxvel_old[c] = 10.0;  // would dominate waterFraction
    setProfile(0, {1, 1, 1, 1});
    setProfile(1, {4, 4, 4, 4});
    setProfile(2, {1, 1, 1, 1});
    waterFraction2(1);
    const double west = 0.875 * 0.95 + 0.125 * 4.0;
    const double middle = 0.75 * 3.8 + 0.125 * (west + 1.0);
    const double east = 0.875 * 0.95 + 0.125 * middle;
    ASSERT_GT(middle, std::max(west, east));
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(Cwaterfrac[cell(0, k)], west, 1e-8) << k;
        EXPECT_NEAR(Cwaterfrac[cell(1, k)], 0.525 * (west + east), 1e-8) << k;
        EXPECT_NEAR(Cwaterfrac[cell(2, k)], east, 1e-8) << k;
    }
}

TEST_F(WaterFractionTest, FractionTwoColumnsNonDecreasingAndTwoValuedWet) {
    build();
    for (int col = 0; col < 3; ++col) setProfile(col, {0.3, 0.2, 1.6, 1.5});
    for (int b = 1; b <= 3; ++b) Bwaterlevel[b] = 1.0;
    for (int c = 1; c <= NoCells; ++c) Cwet[c] = 7;
    waterFraction2(1);
    for (int col = 0; col < 3; ++col)
        for (int k = 1; k < 4; ++k)
            EXPECT_GE(Cwaterfrac[cell(col, k)], Cwaterfrac[cell(col, k - 1)]) << col << "," << k;
    // The west level: a 10 % step towards the point between the centres at
    // 0.75 and 1.25 where the indicator crosses 1.
    const double f1 = Cwaterfrac[cell(0, 1)], f2 = Cwaterfrac[cell(0, 2)];
    ASSERT_LT(f1, 1.0);
    ASSERT_GT(f2, 1.0);
    const double v = (1.0 - f1) / (f2 - f1);
    const double level = 0.9 * 1.0 + 0.1 * ((1 - v) * 0.75 + v * 1.25);
    EXPECT_NEAR(Bwaterlevel[1], level, 1e-12);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Cwet[cell(0, k)], level > Czcenter[cell(0, k)] ? 0 : 2) << k;
    EXPECT_EQ(Cwet[cell(0, 0)], 0);
    EXPECT_EQ(Cwet[cell(0, 3)], 2);
}

// --- waterFractionSolve -------------------------------------------------------------

TEST_F(WaterFractionTest, SolvedFractionRestoresTheEquationContext) {
    std::vector<double> result[2];
    const int before[2] = {4, 5};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(::testing::Message() << "Equation before " << before[run]);
        resetCaseState();
        build(2, 1, 0.0);  // a steady run may use it
        BlockTable[1].surfstart = 1, BlockTable[1].surfend = NoSurfaces;
        hydrostatic({0.0, 2000.0});
        K4Sweeps[1] = 50;
        K4Sweeps[before[run]] = 0;
        Equation = before[run];
        Cf = Cpcorr;
        CellFirst = 2, CellLast = 1;  // an empty active range must not stop the solve
        for (int b = 1; b <= NoBedCells; ++b) Bwaterlevel[b] = 0.3;
        waterFractionSolve(1);
        EXPECT_EQ(Equation, before[run]);
        EXPECT_EQ(Cf, Cpcorr);
        EXPECT_EQ(CellFirst, 2);
        EXPECT_EQ(CellLast, 1);
        // Each cell: Csource = (x - 1) Cap with x its force (2000 Pa x 0.25 m2
        // over 1 m2, top cells halved) against its pressure; Cap the sum of
        // the face coefficients, the east-west one among them.
        for (int c = 1; c <= 2; ++c) {
            const double x = indicator(2000.0 * 0.25, Cpres[c]);
            EXPECT_NEAR(Csource[c], (x - 1.0) * Cap[c], 1e-12 * Cap[c]) << c;
            const double a = c == 1 ? Cae[c] : Caw[c];
            EXPECT_GT(a, 0.0);
            EXPECT_NEAR(Cap[c], Caw[c] + Cae[c] + Cas[c] + Can[c] + Cat[c] + Cab[c] + 1e-20, 1e-12 * Cap[c]) << c;
            EXPECT_TRUE(std::isfinite(Cwaterfrac[c])) << c;
            EXPECT_NE(Cwaterfrac[c], 0.0) << c;
            // One-cell columns below the level: wet.
            EXPECT_EQ(Cwet[c], 0) << c;
        }
        result[run].assign(Cwaterfrac + 1, Cwaterfrac + 3);
    }
    EXPECT_EQ(result[0], result[1]);
}

TEST_F(WaterFractionTest, SolvedFractionOfALoneCellIsItsIndicatorLessOne) {
    build(1, 1, 0.0);
    BlockTable[1].surfstart = 1, BlockTable[1].surfend = NoSurfaces;
    K4Sweeps[1] = 3;
    Cf = Cpcorr;
    waterFractionSolve(1);
    // No neighbour, no force: the solve gives x - 1 = -1.
    EXPECT_NEAR(Cwaterfrac[1], -1.0, 1e-12);
    EXPECT_EQ(Cf, Cpcorr);
}

// --- waterFraction3 and the column integral -----------------------------------------

TEST_F(WaterFractionTest, ColumnPressureIntegralDownToTheLevel) {
    build(1);
    for (int k = 0; k < 4; ++k) Cpres[cell(0, k)] = 100.0 * (k + 1);
    const int top = cell(0, 3);
    struct Case {
        double level, x, sum;
    } cases[] = {
        // The top cell lies above 1.1 (400 x 0.5), the third straddles it ((1.5 - x) x 300).
        {1.1, 0.9, 200.0 + 0.6 * 300.0},
        {1.1, 1.2, 200.0 + 0.3 * 300.0},
        {-1.0, 0.0, 0.5 * (100 + 200 + 300 + 400)},
        {5.0, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        Wreal(1, 3) = k.level;
        EXPECT_NEAR(columnPressureIntegral(top, k.x), k.sum, 1e-12) << k.level << ", " << k.x;
    }
}

TEST_F(WaterFractionTest, FractionThreeFromTheNeighbourColumnIntegrals) {
    build();
    hydrostatic({0.0, 1000.0, 3000.0});
    Wreal(1, 3) = 0.6;
    Cxvel_old[cell(1, 0)] = 0.1;
    waterFraction3(1);
    const int W = cell(0, 3), M = cell(1, 3), E = cell(2, 3);
    auto P = [](int top, int c) { return columnPressureIntegral(top, Czcenter[c]); };
    for (int k = 0; k < 4; ++k) {
        const int w = cell(0, k), m = cell(1, k), e = cell(2, k);
        const double velocity = k == 0 ? 2 * 0.1 * 0.25 * 1000.0 : 0.0;
        // Cjdist 0.5 over the 1 m2 bed face; no relaxation, no smoothing.
        EXPECT_NEAR(Cwaterfrac[w], indicator(std::fabs(2 * (P(W, w) - P(M, w))) * 0.5, Cpres[w]), 1e-12) << k;
        EXPECT_NEAR(Cwaterfrac[m], indicator(std::fabs(P(W, m) - P(E, m)) * 0.5 + velocity, Cpres[m]), 1e-12) << k;
        EXPECT_NEAR(Cwaterfrac[e], indicator(std::fabs(2 * (P(M, e) - P(E, e))) * 0.5, Cpres[e]), 1e-12) << k;
    }
}

TEST_F(WaterFractionTest, FractionThreeCountsByTheTruncatedIndicator) {
    build(1);
    withoutLevels();
    Cxvel_old[cell(0, 3)] = 20.0;  // no neighbours: only the velocity term
    waterFraction3(1);
    const int t = cell(0, 3);
    EXPECT_NEAR(Cwaterfrac[t], indicator(2 * 20.0 * 0.25 * 1000.0, Cpres[t]), 1e-12);
    ASSERT_GT(Cwaterfrac[t], 2.0);
    EXPECT_EQ(Cwet[t], static_cast<int>(Cwaterfrac[t]));
    EXPECT_EQ(Cwaterfrac[cell(0, 1)], 0.0);
}

// --- the dispatcher ----------------------------------------------------------------

TEST_F(WaterFractionTest, SteadyRunRefusesTheOptionsThatNeedATimeStep) {
    struct Case {
        int option;
        double dt;
        bool levels;
        const char* message;
    } cases[] = {
        {0, 0.0, true, "Error: F 289 0 needs a time step (F 17). Use F 289 1 or 2 in a steady run\n\n"},
        {3, 1e-9, true, "Error: F 289 3 needs a time step (F 17). Use F 289 1 or 2 in a steady run\n\n"},
        {3, 1.0, false, "Error: F 289 3 needs the water level array of the slide block\n\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        resetCaseState();
        build();
        Fint(289, 1) = k.option;
        Freal(17) = k.dt;
        EXPECT_EXIT(
            {
                if (!k.levels) Bwaterlevel = nullptr;
                slideWaterFraction();
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_NE(log().find(oneLineEnd(k.message)), std::string::npos) << log();
    }
}

TEST_F(WaterFractionTest, DispatcherTakesTheSlideBlock) {
    for (int option : {1, 2}) {
        SCOPED_TRACE(option);
        resetCaseState();
        Fint(236, 1) = 2;
        Freal(17) = 0.0;  // steady: these two need no time step
        spec = BoxGridShape{};
        spec.nx1 = 2, spec.nx2 = 2, spec.ny = 1, spec.nz = 2;
        buildBoxGrid(spec);
        BlockTable[2].slide = 1;
        BlockTable[2].surfstart = 1, BlockTable[2].surfend = NoSurfaces;
        Fint(206) = 0;
        for (int c = 1; c <= NoCells; ++c) Cwaterfrac[c] = 3.0, Cpres[c] = 1000.0;
        Fint(289, 1) = option;
        slideWaterFraction();
        for (int c = BlockTable[1].cellstart; c <= BlockTable[1].cellend; ++c) EXPECT_EQ(Cwaterfrac[c], 3.0) << c;
        bool changed = false;
        for (int c = BlockTable[2].cellstart; c <= BlockTable[2].cellend; ++c) changed = changed || Cwaterfrac[c] != 3.0;
        EXPECT_TRUE(changed);
    }
}

}  // namespace
