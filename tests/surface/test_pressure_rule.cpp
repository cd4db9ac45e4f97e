// The pressure rule of the surface update: every grid-point level of the
// active blocks moves towards the level at which the surface pressure around
// it equals the reference pressure.
#include "core/flow/flow_init.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/pressure_rule.h"
#include "core/surface/reference_level.h"
#include "core/surface/weir_factors.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <cmath>
#include <string>

namespace {
namespace pressure_rule_test {

namespace {

constexpr double K = 1.01937e-4;  // metres of level per Pa
constexpr double Tol = 1e-12;

class PressureRuleTest : public CaseFolderTest {
protected:
    BoxGridShape spec;  // 4 x 3 columns of two cells, bed 0, water level 1

    // Block 1: columns i 2..5, j 2..4; grid points i 1..5, j 1..4. Every
    // level and the reference level are 1 m, every pressure and the
    // reference pressure 0; the reference column is (5, 3).
    void build() {
        buildBoxGrid(spec);
        for (int b = 1; b <= NoBlocks; ++b) G26Flag[b] = 1;
        GlobZRef = 1.0;
        GlobPresRef = 0;
        ZRef2 = PresRef2 = 0;
        iPres = 5;
        jPres = 3;
        iPres2 = jPres2 = 0;
        WeirSlopeFactor = 1.0;
    }

    static int top(int i, int j) {
        int c = static_cast<int>(zval[i][j][0]);
        while (c > 0 && Ccellt[c] > 0) c = Ccellt[c];
        return c;
    }
    static double level(int i, int j) { return zval[i][j][nk]; }
    static int bed(int i, int j) { return Cbedcell[static_cast<int>(zval[i][j][0])]; }

    // Grid points of block b.
    template <class Fn>
    static void eachPoint(int b, Fn fn) {
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) fn(i, j);
    }
    // Cell columns of block b.
    template <class Fn>
    static void eachColumn(int b, Fn fn) {
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) fn(i, j);
    }

    // The four columns around grid point (3, 3).
    static constexpr int Around[4][2] = {{3, 3}, {3, 4}, {4, 4}, {4, 3}};
    // Of the reference column's corner points (4, 2), (5, 2), (5, 3), (4, 3),
    // (4, 2) touches one of those columns and (4, 3) two: the corners ask for
    // 3/16 of the rise the raised columns ask, beyond the reference column's
    // own, and every target is lowered by that share so that the corners'
    // mean, the top of the reference cell, stays at the reference level.
    static constexpr double AroundAnchor = 3.0 / 16;

    void expectLevelsKeptTogether() {
        eachPoint(1, [](int i, int j) { EXPECT_EQ(zval[i][j][nk], zval[i][j][nk + 1]) << i << "," << j; });
    }
};

// --- balance, pressure excess, dry points ---------------------------------------

TEST_F(PressureRuleTest, BalancedSurfaceStaysInEveryVariant) {
    struct Case {
        const char* name;
        int f480, f233, secondReference;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0},
        {"unrelaxed", 1, 0, 0},
        {"two references", 0, 0, 1},
        {"column pressure", 0, 6, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        Fint(233) = k.f233;
        build();
        Fint(480) = k.f480;
        const double p = 4321.0, z = 1.0;
        GlobPresRef = PresRef2 = p;
        GlobZRef = ZRef2 = z;
        if (k.secondReference) {
            Gint(6, 2) = 1;
            iPres2 = 2;
            jPres2 = 3;
        }
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = p;
        if (BcolumnPressure)
            for (int b = 1; b <= NoBedCells; ++b) BcolumnPressure[b] = p;
        pressureRule();
        eachPoint(1, [&](int i, int j) {
            EXPECT_DOUBLE_EQ(level(i, j), z) << i << "," << j;
            EXPECT_DOUBLE_EQ(zval[i][j][nk + 1], z) << i << "," << j;
        });
    }
}

TEST_F(PressureRuleTest, PressureExcessRaisesTheGridPoint) {
    struct Case {
        const char* name;
        int f480, f477, f233;
        double weirSlope;
        double factor;  // dz / (K p)
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 1.0, 0.1},
        {"weir slope factor", 0, 0, 0, 0.5, 0.05},
        {"F 477 3 weights the pressure twice", 0, 3, 0, 0.5, 0.025},
        {"unrelaxed", 1, 0, 0, 0.5, 1.0},
        {"column pressure 6", 0, 0, 6, 1.0, 0.1},
        {"column pressure 7", 0, 0, 7, 1.0, 0.1},
    };
    const double p = 981.0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        Fint(233) = k.f233;
        build();
        Fint(480) = k.f480;
        Fint(477) = k.f477;
        WeirSlopeFactor = k.weirSlope;
        for (const auto& a : Around) {
            if (k.f233) BcolumnPressure[bed(a[0], a[1])] = p;
            else Cpres[top(a[0], a[1])] = p;
        }
        if (k.f233)  // the surface cells' own pressure is not used
            for (int c = 1; c <= NoCells; ++c) Cpres[c] = -5000;
        pressureRule();
        EXPECT_NEAR(level(3, 3), 1.0 + k.factor * K * p * (1 - AroundAnchor), Tol);
        EXPECT_NEAR(level(2, 3), 1.0 + k.factor * K * p * (0.5 - AroundAnchor), Tol);  // two of its four columns
        EXPECT_NEAR(level(1, 1), 1.0 - k.factor * K * p * AroundAnchor, Tol);
        expectLevelsKeptTogether();
    }
}

// The top of the reference cell, the mean of the reference column's four
// corner points, is where the run holds the water level: the surface settles
// with it at the reference level whatever the pressures around (each corner
// point also reads the columns beside the reference column). Pressures
// falling along the flume, faster near the outlet (the reference column
// (5, 3) is the last), and across it; the unrelaxed rule reaches its target
// in one application.
TEST_F(PressureRuleTest, ReferenceCellTopStaysAtTheReferenceLevel) {
    for (const int f480 : {1, 0}) {
        SCOPED_TRACE(f480 ? "unrelaxed" : "relaxed, applied until settled");
        resetCaseState();
        build();
        Fint(480) = f480;
        Greal(6, 4) = 0.5;
        eachColumn(1, [](int i, int j) { Cpres[top(i, j)] = 300.0 * (6 - i) * (6 - i) + 40.0 * j; });
        GlobPresRef = Cpres[top(5, 3)];
        for (int n = 0; n < (f480 ? 1 : 60); ++n) pressureRule();
        const double cellTop = 0.25 * (level(4, 2) + level(5, 2) + level(5, 3) + level(4, 3));
        EXPECT_NEAR(cellTop, GlobZRef, 1e-9);
        // Upstream the surface stands higher, as the pressures ask.
        EXPECT_GT(level(1, 3), level(4, 3) + 0.1);
    }
}

TEST_F(PressureRuleTest, DryGridPointKeepsItsLevel) {
    // A column slot that names no cell of the grid (a broken grid) reads as dry.
    for (const int marker : {0, -3, 1000000}) {
        SCOPED_TRACE(marker);
        resetCaseState();
        build();
        zval[5][4][0] = marker;  // the only wet column of corner point (5, 4)
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = 981.0;
        pressureRule();
        EXPECT_DOUBLE_EQ(level(5, 4), 1.0);
        EXPECT_DOUBLE_EQ(zval[5][4][nk + 1], 1.0);
        EXPECT_NEAR(level(5, 3), 1.0 + 0.1 * K * 981.0, Tol);
        EXPECT_NEAR(level(3, 3), 1.0 + 0.1 * K * 981.0, Tol);
    }
}

// --- order of correction ------------------------------------------------------

// Every point wants to rise far, the slope limit lets it rise by the allowance
// over its neighbours' current levels: only the point corrected last sees all
// its neighbours raised and climbs twice as high.
TEST_F(PressureRuleTest, LaterPointsSeeEarlierCorrections) {
    struct Case {
        const char* name;
        int f480;
        int lastI, lastJ;  // the point corrected last
    };
    const Case cases[] = {
        {"plain: upstream lines first", 0, 5, 4},
        {"unrelaxed: downstream lines first", 1, 1, 4},
    };
    const double slope = 0.01;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build();
        Fint(480) = k.f480;
        Freal(148) = slope;
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = 9810.0;
        pressureRule();
        eachPoint(1, [&](int i, int j) {
            const double rise = i == k.lastI && j == k.lastJ ? 2 * slope : slope;
            EXPECT_NEAR(level(i, j), 1.0 + rise, Tol) << i << "," << j;
        });
        expectLevelsKeptTogether();
    }
}

// --- limits -------------------------------------------------------------------

TEST_F(PressureRuleTest, FroudeLimitKeepsTheDepth) {
    struct Case {
        double f132, speed;
        double expected;  // level of grid point (3, 3), depth 1 m before
    };
    const double fall = 0.1 * K * 981.0;
    const Case cases[] = {
        {0.5, 4.0, 1.0 - fall},                        // limit off at 0.5
        {1.0, 1.0, 1.0 - fall},                        // critical depth far below
        {1.0, 4.0, 16.0 / 9.81},                       // raised to the critical depth
        {2.0, 8.0, 64.0 / (4 * 9.81)},                 // depth of Froude number 2
        {1.0, 3.12, 3.12 * 3.12 / 9.81},              // just below: raised to it
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 132 " << k.f132 << " speed " << k.speed);
        resetCaseState();
        build();
        Freal(132) = k.f132;
        for (int c = 1; c <= NoCells; ++c) {
            Cpres[c] = -981.0;
            Cxvel[c] = 0.6 * k.speed;
            Cyvel[c] = 0.8 * k.speed;
        }
        pressureRule();
        EXPECT_NEAR(level(3, 3), k.expected, 1e-12);
    }
}

TEST_F(PressureRuleTest, F517DampsByVelocityOverDepth) {
    struct Case {
        const char* name;
        double surface;  // every level and the reference level
        double speed;
        double factor;
    };
    const Case cases[] = {
        {"still water", 1.0, 0.0, 1.0},
        {"half the depth per second", 1.0, 0.5, 0.5},
        {"fast shallow flow", 1.0, 2.0, 0.01},
        {"no depth", 0.0, 0.0, 0.01},
        {"no depth, moving", 0.0, 0.3, 0.01},
    };
    const double p = 981.0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build();
        Fint(517) = 1;
        GlobZRef = k.surface;
        eachPoint(1, [&](int i, int j) { zval[i][j][nk] = zval[i][j][nk + 1] = k.surface; });
        for (int c = 1; c <= NoCells; ++c) {
            Cpres[c] = p;
            Cxvel[c] = k.speed;
        }
        pressureRule();
        ASSERT_TRUE(std::isfinite(level(3, 3)));
        EXPECT_NEAR(level(3, 3), k.surface + k.factor * 0.1 * K * p, Tol);
    }
}

TEST_F(PressureRuleTest, SlopeBandThatIsEmptyKeepsTheLevel) {
    build();
    Freal(148) = 0.1;
    // (3, 3) is corrected before both of these neighbours, which lie 1 m apart.
    zval[4][3][nk] = zval[4][3][nk + 1] = 1.5;
    zval[3][4][nk] = zval[3][4][nk + 1] = 0.5;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 981.0;
    pressureRule();
    EXPECT_DOUBLE_EQ(level(3, 3), 1.0);
    EXPECT_NEAR(level(2, 2), 1.0 + 0.1 * K * 981.0, Tol);  // within its band
}

// --- two references -------------------------------------------------------------

TEST_F(PressureRuleTest, TwoReferencesInterpolateByDistance) {
    struct Case {
        const char* name;
        double zRef2, presRef2;
    };
    const Case cases[] = {
        {"higher level upstream", 1.2, 0.0},
        {"lower pressure upstream", 1.0, -981.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build();
        WeirSlopeFactor = 0.5;  // not part of this form
        Gint(6, 2) = 1;
        iPres2 = 2;  // upstream column, centre (0.5, 1.5); the reference (5, 3) at (3.5, 1.5)
        jPres2 = 3;
        ZRef2 = k.zRef2;
        PresRef2 = k.presRef2;
        // Each grid point moves towards the references weighted by closeness.
        double expected[8][8];
        eachPoint(1, [&](int i, int j) {
            const double d1 = std::hypot(Xgrid[i][j] - 3.5, Ygrid[i][j] - 1.5);
            const double d2 = std::hypot(Xgrid[i][j] - 0.5, Ygrid[i][j] - 1.5);
            const double w = d1 / (d1 + d2);
            expected[i][j] = 1.0 + 0.1 * (K * (-w * k.presRef2) + w * (k.zRef2 - 1.0));
        });
        pressureRule();
        eachPoint(1, [&](int i, int j) { EXPECT_NEAR(level(i, j), expected[i][j], Tol) << i << "," << j; });
        // Close to the second reference most of its offset is taken.
        EXPECT_GT(level(1, 2) - 1.0, 2 * (level(5, 2) - 1.0));
    }
}

// --- pressures averaged over the iterations -----------------------------------------

TEST_F(PressureRuleTest, SampledPressuresAreAveraged) {
    struct Case {
        const char* name;
        int f143, n, sumT, sumT2;
        double sumP, sumTP;
        int iters;
        double expected;
    };
    const Case cases[] = {
        {"mean", 2, 3, 6, 14, 60.0, 140.0, 5, 20.0},
        {"trend at the current count", 1, 3, 6, 14, 60.0, 140.0, 5, 50.0},      // p = 10 t
        {"trend, falling", 1, 2, 3, 5, 30.0, 40.0, 4, -10.0},                    // 20 at 1, 10 at 2
        {"one iteration count: the mean", 1, 3, 12, 48, 60.0, 240.0, 7, 20.0},  // all at t = 4
        {"one sample keeps the sum", 1, 1, 2, 4, 37.0, 74.0, 5, 37.0},
        {"one sample, mean form", 2, 1, 2, 4, 37.0, 74.0, 5, 37.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        Fint(143) = k.f143;
        build();
        ItersSinceSurfaceUpdate = k.iters;
        eachColumn(1, [&](int i, int j) {
            f143flag[i][j] = k.n;
            f143mark[i][j] = k.sumT;
            f143count[i][j] = k.sumT2;
            f143level[i][j] = k.sumP;
            f143value[i][j] = k.sumTP;
        });
        pressureRule();
        ASSERT_TRUE(std::isfinite(f143level[3][3]));
        EXPECT_NEAR(f143level[3][3], k.expected, 1e-9);
        EXPECT_NEAR(GlobPresRef, k.expected, 1e-9);  // from the reference column
        EXPECT_NEAR(level(3, 3), 1.0, Tol);          // uniform pressure: balanced
    }
}

TEST_F(PressureRuleTest, AveragedPressureMovesTheLevel) {
    Fint(143) = 2;
    Freal(132) = 1.0;
    build();
    for (int c = 1; c <= NoCells; ++c) {
        Cpres[c] = 5000.0;  // the current pressure plays no part
        Cxvel[c] = 1.0;
    }
    for (const auto& a : Around) {
        f143flag[a[0]][a[1]] = 2;
        f143level[a[0]][a[1]] = 2 * 981.0;
    }
    pressureRule();
    EXPECT_DOUBLE_EQ(GlobPresRef, 0.0);  // unsampled reference column
    EXPECT_NEAR(level(3, 3), 1.0 + 0.1 * K * 981.0 * (1 - AroundAnchor), Tol);
    EXPECT_NEAR(level(1, 1), 1.0 - 0.1 * K * 981.0 * AroundAnchor, Tol);
    expectLevelsKeptTogether();
}

// --- two blocks -------------------------------------------------------------------

// Grid points on block 1's last line and block 2's first line take the
// columns of the other block through the side neighbours; a block without
// its G 26 flag stays.
TEST_F(PressureRuleTest, BlockSidesSeeTheNeighbourBlock) {
    for (int f64 : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "F 64 flag " << f64);
        resetCaseState();
        spec.nx2 = 2;
        build();
        F64Flag = f64;
        const double p = 981.0;
        eachColumn(2, [&](int i, int j) { Cpres[top(i, j)] = p; });
        pressureRule();
        // The reference column (5, 3) is block 1's last: its corners (5, 2)
        // and (5, 3) read two columns of block 2 each, so the targets are
        // lowered by a quarter of the rise.
        const int last = BlockTable[1].iend;
        EXPECT_NEAR(level(last, 3), 1.0 + 0.1 * K * p * (0.5 - 0.25), Tol);
        EXPECT_NEAR(level(last - 1, 3), 1.0 - 0.1 * K * p * 0.25, Tol);
        const int first = BlockTable[2].istart - 1;
        EXPECT_NEAR(level(first, 3), 1.0 + 0.1 * K * p * (0.5 - 0.25), Tol);

        G26Flag[2] = 0;
        eachPoint(2, [&](int i, int j) { zval[i][j][nk] = zval[i][j][nk + 1] = 1.0; });
        pressureRule();
        eachPoint(2, [&](int i, int j) { EXPECT_DOUBLE_EQ(level(i, j), 1.0) << i << "," << j; });
    }
}

}  // namespace

}  // namespace pressure_rule_test
}  // namespace
