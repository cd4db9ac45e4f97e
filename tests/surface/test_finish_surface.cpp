// Finishing a surface update: outflow and edge levels, clamps, smoothing, the
// dry-level rules, the water volume, the pressure reset, the per-update state
// and the grid rebuilt under the new surface.
//
// The box grids of the test support: block 1's columns are i 2..istart+nx1-1,
// j 2..ny+1, so its grid points run i 1..iend, j 1..ny+1. Levels are set by
// hand per grid point; most cases keep the grid (F 37 1) so that only the
// level routines act.
#include "core/flow/discharge_groups.h"
#include "core/flow/flow_init.h"
#include "core/grid/bed_cells.h"
#include "core/grid/column_building.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_services.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/flow/flow_init.h"
#include "core/linsolve/equation_context.h"
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/surface/column_hydraulics.h"
#include "core/surface/grid_rebuild.h"
#include "core/surface/reference_level.h"
#include "core/surface/surface_finish.h"
#include "core/surface/surface_log.h"
#include "core/surface/surface_pressure.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/slide_grid.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace finish_surface_test {

namespace {

using ::testing::ExitedWithCode;
using Point = std::pair<int, int>;

class FinishSurfaceTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetSurfaceLog();
    }
    void TearDown() override {
        resetSurfaceLog();
        CaseFolderTest::TearDown();
    }

    // The box with every block taking part in the level methods; the grid is
    // kept by the finishing steps unless a test asks for the rebuild.
    void build(int nx1, int ny, int nx2 = 0) {
        spec.nx1 = nx1;
        spec.nx2 = nx2;
        spec.ny = ny;
        buildBoxGrid(spec);
        G26Flag[1] = G26Flag[2] = 1;
        Fint(37) = 1;
    }

    // East outflow group 2 and west inflow group 1 of F 314.
    void groups() {
        Fint(314, 1) = 1;
        Fint(314, 2) = 1;
        defaultDischargeGroups();
    }

    const BlockRecord& block(int b = 1) const { return BlockTable[b]; }

    double& z(int i, int j) { return zval[i][j][nk]; }
    double& copy(int i, int j) { return zval[i][j][nk + 1]; }

    // Every grid point of block b gets level and copy f(i, j).
    void setLevels(const std::function<double(int, int)>& f, int b = 1) {
        const BlockRecord& r = block(b);
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) z(i, j) = copy(i, j) = f(i, j);
    }

    std::map<Point, double> levels(int b = 1) {
        std::map<Point, double> m;
        const BlockRecord& r = block(b);
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) m[{i, j}] = z(i, j);
        return m;
    }

    // Levels must equal `expected`; the copy too when `withCopy`.
    void expectLevels(const std::map<Point, double>& expected, bool withCopy = true) {
        for (const auto& [p, v] : expected) {
            EXPECT_NEAR(z(p.first, p.second), v, 1e-12) << "level at (" << p.first << "," << p.second << ")";
            if (withCopy) {
                EXPECT_NEAR(copy(p.first, p.second), v, 1e-12) << "copy at (" << p.first << "," << p.second << ")";
            }
        }
    }

    int lowest(int i, int j) const { return static_cast<int>(zval[i][j][0]); }
    int top(int i, int j) const {
        int c = lowest(i, j);
        while (c > 0 && Ccellt[c] > 0) c = Ccellt[c];
        return c;
    }
};

double distinct(int i, int j) { return 1.0 + 0.1 * i + 0.01 * j; }

// --- outflow levels ------------------------------------------------------------

TEST_F(FinishSurfaceTest, OutflowEdgeAtTheReferenceLevelWithItsTransitions) {
    struct Case {
        int nx1, f353;
        bool transition;  // the nine lines upstream are changed
    } cases[] = {
        {12, 1, false},
        {12, 10, true},
        {12, 11, true},
        {9, 10, false},  // line iend-10 is outside the block: no transition
        {9, 11, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "nx1 " << k.nx1 << ", F 353 " << k.f353);
        resetCaseState();
        build(k.nx1, 3);
        groups();
        // A surface sloping down along x: z = 2 - 0.05 x.
        setLevels([](int i, int j) { return 2.0 - 0.05 * Xgrid[i][j]; });
        const auto before = levels();
        ReferenceGroup = 2;
        GlobZRef = 0.5;
        Fint(353) = k.f353;
        finishSurfaceUpdate();

        const BlockRecord& r = block();
        const int ie = r.iend;
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            EXPECT_DOUBLE_EQ(z(ie, j), 0.5);
            EXPECT_DOUBLE_EQ(copy(ie, j), before.at({ie, j})) << "the copy is not set here";
            for (int i = r.istart - 1; i < ie; ++i) {
                double expected = before.at({i, j});
                const int m = ie - i;
                // The wall sides of the corner columns have no neighbour either.
                if (i == ie - 1 && (j == r.jstart - 1 || j == r.jend)) expected = 0.5;
                if (k.transition && m <= 9) {
                    const double upstream = before.at({ie - 10, j});
                    if (k.f353 == 10) {
                        expected = 0.1 * m * upstream + (1 - 0.1 * m) * 0.5;
                    } else {
                        // Parabola through (xe, 0.5) and (xu, upstream), flat at xu.
                        const double xe = Xgrid[ie][j], xu = Xgrid[ie - 10][j], x = Xgrid[i][j];
                        const double a = (0.5 - upstream) / ((xe - xu) * (xe - xu));
                        expected = 0.5 + a * ((x - xu) * (x - xu) - (xe - xu) * (xe - xu));
                    }
                }
                EXPECT_NEAR(z(i, j), expected, 1e-12) << "(" << i << "," << j << ")";
            }
        }
    }
}

TEST_F(FinishSurfaceTest, OutflowLevelsNeedAReferenceGroup) {
    build(4, 3);
    groups();
    setLevels(distinct);
    const auto before = levels();
    GlobZRef = 0.5;
    for (int g : {-1, 0}) {
        ReferenceGroup = g;
        finishSurfaceUpdate();
        expectLevels(before);
    }
}

// --- edge levels (F 187) ----------------------------------------------------------

TEST_F(FinishSurfaceTest, DryWetRulesCopyLevelsTowardsTheDrySideFirstMatchOnly) {
    // A 3 x 3 block (columns i, j 2..4) with only some columns wet; each step
    // is "point takes the level of point", applied in the visiting order.
    struct Step {
        Point to, from;
    };
    struct Case {
        const char* name;
        std::vector<Point> wet;
        std::vector<Step> steps;
    } cases[] = {
        {"wet to the south", {{3, 3}, {3, 2}},
         {{{3, 1}, {3, 2}}, {{2, 1}, {2, 2}}, {{3, 3}, {3, 2}}, {{2, 3}, {2, 2}}}},
        {"wet to the north", {{3, 3}, {3, 4}},
         {{{3, 2}, {3, 3}}, {{2, 2}, {2, 3}}, {{3, 4}, {3, 3}}, {{2, 4}, {2, 3}}}},
        {"wet to the west", {{3, 3}, {2, 3}},
         {{{1, 3}, {2, 3}}, {{1, 2}, {2, 2}}, {{3, 3}, {2, 3}}, {{3, 2}, {2, 2}}}},
        // Column (3, 3) has the south rule and the west rule: the south one wins.
        {"first rule wins", {{3, 3}, {3, 2}, {2, 3}},
         {{{1, 3}, {2, 3}}, {{1, 2}, {2, 2}}, {{3, 1}, {3, 2}}, {{2, 1}, {2, 2}}, {{3, 3}, {3, 2}}, {{2, 3}, {2, 2}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build(3, 3);
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 4; ++j) {
                bool wet = false;
                for (const Point& p : k.wet) wet = wet || p == Point{i, j};
                if (!wet) zval[i][j][0] = 0;
            }
        setLevels(distinct);
        auto expected = levels();
        for (const Step& s : k.steps) expected[s.to] = expected[s.from];
        Fint(187) = 1;
        finishSurfaceUpdate();
        expectLevels(expected);
    }
}

TEST_F(FinishSurfaceTest, ReferenceEdgeRaisesTheLinesBehindIt) {
    struct Case {
        int n;
        double z;
        int raisedFrom, raisedTo;  // grid lines raised to z (block 1: lines 1..7)
        bool west;                 // the reference group is the west group 1 (edge line 1), else east (edge 7)
    } cases[] = {
        {3, 1.5, 4, 7, false},
        {9, 1.5, 1, 7, false},  // more lines than the block has: only the block's lines
        {2, 0.8, 5, 7, false},  // z below the surface: the edge drops, nothing behind is raised
        {3, 1.5, 1, 4, true},
        {2, 0.8, 1, 3, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 187 " << k.n << ", z " << k.z << (k.west ? ", west" : ""));
        resetCaseState();
        build(6, 3);
        groups();
        Gint(6, 3) = k.west ? 1 : 2;
        setLevels([](int, int) { return 1.0; });
        const int keptI = k.west ? 3 : 6;  // a grid point above z behind the edge: stays
        z(keptI, 2) = copy(keptI, 2) = 2.0;
        Fint(187) = k.n;
        GlobZRef = k.z;
        finishSurfaceUpdate();
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 4; ++j) {
                double expected = (i == keptI && j == 2) ? 2.0 : 1.0;
                // The edge line, and the wall sides of the corner columns
                // (7, 2) and (7, 4), or (2, 2) and (2, 4), which have no
                // neighbour either.
                const int edge = k.west ? 1 : 7, beside = k.west ? 2 : 6;
                const bool raised = i >= k.raisedFrom && i <= k.raisedTo;
                if (i == edge || (i == beside && (j == 1 || j == 4))) expected = k.z;
                else if (raised) expected = std::max(expected, k.z);
                EXPECT_DOUBLE_EQ(z(i, j), expected) << "(" << i << "," << j << ")";
                EXPECT_DOUBLE_EQ(copy(i, j), expected) << "(" << i << "," << j << ")";
            }
    }
}

TEST_F(FinishSurfaceTest, BlendedOutflowEdge) {
    // East edge at line iend; e = (0.2 j)^2 by the column's j; point j of
    // a line lies between columns j and j+1 and is blended by both.
    struct Case {
        int nx1, f187;
        bool blended;
    } cases[] = {
        {6, 100, true},
        {6, 101, true},
        {4, 100, true},   // lines iend-1..iend-4 are all in the block
        {4, 101, false},  // line iend-5 is not: only the edge is set
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "nx1 " << k.nx1 << ", F 187 " << k.f187);
        resetCaseState();
        build(k.nx1, 3);
        groups();
        Gint(6, 3) = 2;
        setLevels(distinct);
        auto expected = levels();
        const double zr = 0.4;
        const int ie = block().iend;
        for (int j = 2; j <= 4; ++j) {  // the columns in group order (south to north)
            expected[{ie, j}] = expected[{ie, j - 1}] = zr;
            if (!k.blended) continue;
            const double e = (0.2 * j) * (0.2 * j);
            for (int m = 1; m <= 4; ++m)
                for (int jj : {j, j - 1}) {
                    const double base = k.f187 == 101 ? expected[{ie - 5, jj}] : expected[{ie - m, jj}];
                    expected[{ie - m, jj}] = e * base + (1 - e) * zr;
                }
        }
        Fint(187) = k.f187;
        GlobZRef = zr;
        finishSurfaceUpdate();
        expectLevels(expected);
    }
}

TEST_F(FinishSurfaceTest, InflowEdgeKeepsAMinimumDepth) {
    build(4, 3);
    groups();
    Freal(94, 1) = 0.1;
    setLevels([](int, int) { return 1.0; });
    // West edge points (line 1): bed 0.
    z(1, 1) = copy(1, 1) = 0.05;  // corner column (2, 2) has no south neighbour
    z(1, 2) = copy(1, 2) = 0.05;  // column (2, 3): north and south neighbours
    z(1, 3) = copy(1, 3) = 0.5;   // deep enough already
    z(1, 4) = copy(1, 4) = 0.05;  // corner column (2, 4) has no north neighbour
    auto expected = levels();
    expected[{1, 2}] = 1.0001 * 0.1;
    Fint(187) = -1;
    finishSurfaceUpdate();
    expectLevels(expected);

    // Group 1 not an inflow group: nothing.
    setLevels([](int, int) { return 0.05; });
    DischargeGroups[1].inflow = 0;
    finishSurfaceUpdate();
    EXPECT_DOUBLE_EQ(z(1, 2), 0.05);
}

// --- clamp and step order ---------------------------------------------------------

TEST_F(FinishSurfaceTest, ClampOfBlockOneSetsTheLevelOnly) {
    struct Case {
        double low, high, level, expected;
    } cases[] = {
        {0.5, 0.9, 1.0, 0.9},
        {0.5, 0.9, 0.3, 0.5},
        {0.5, 0.9, 0.7, 0.7},
        {5.0, 3.0, 4.0, 5.0},  // second value below the first: the larger one
        {5.0, 3.0, 9.0, 5.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.low << " " << k.high << " " << k.level);
        resetCaseState();
        build(2, 2, 2);
        setLevels([&](int, int) { return k.level; }, 1);
        setLevels([&](int, int) { return k.level; }, 2);
        F381Flag = 1;
        Freal(381, 1) = k.low;
        Freal(381, 2) = k.high;
        finishSurfaceUpdate();
        for (const auto& [p, v] : levels(1)) {
            EXPECT_DOUBLE_EQ(v, k.expected);
            EXPECT_DOUBLE_EQ(copy(p.first, p.second), k.level);
        }
        for (const auto& [p, v] : levels(2)) EXPECT_DOUBLE_EQ(v, k.level) << "block 2 is not clamped";
    }
}

TEST_F(FinishSurfaceTest, StepsRunInTheirOrder) {
    // Outflow edge at 2.0, then the clamp to 1.5, then a section minimum of
    // 1.8 on the outflow column (5, 2): its corner points end at 1.8, the
    // rest of the edge at 1.5.
    Fint(371, 1) = 1;
    build(4, 3);
    groups();
    setLevels([](int, int) { return 1.0; });
    ReferenceGroup = 2;
    GlobZRef = 2.0;
    F381Flag = 1;
    Freal(381, 1) = 0.0;
    Freal(381, 2) = 1.5;
    Bminwaterlevel[pointbed[5][2]] = 1.8;
    finishSurfaceUpdate();
    EXPECT_DOUBLE_EQ(z(5, 1), 1.8);
    EXPECT_DOUBLE_EQ(z(5, 2), 1.8);
    EXPECT_DOUBLE_EQ(z(5, 3), 1.5);
    EXPECT_DOUBLE_EQ(z(5, 4), 1.5);
    EXPECT_DOUBLE_EQ(z(4, 1), 1.8);
    EXPECT_DOUBLE_EQ(z(3, 3), 1.0);
    EXPECT_EQ(SurfaceUpdated.load(), 1);
}

// --- smoothing (F 154) ------------------------------------------------------------

TEST_F(FinishSurfaceTest, FivePointSmoothingVariants) {
    // Block 1 of 3 x 2 columns: grid points i 1..4, j 1..3; interior points
    // (2, 2) and (3, 2); line ends (2, 1), (2, 3), (3, 1), (3, 3).
    struct Case {
        int variant;
        double w;
    } cases[] = {{1, 1.0}, {2, 1.0}, {2, 0.5}, {2, 0.0}, {1, 0.3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 154 " << k.variant << " " << k.w);
        resetCaseState();
        build(3, 2);
        setLevels([](int i, int j) { return std::sin(1.7 * i) + std::cos(2.3 * j); });
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 3; ++j) copy(i, j) = -7.0;  // the smoothing copies the levels first
        auto o = levels();
        const double w = k.w;
        auto relax = [&](Point p, double mean) { o[p] = (1 - w) * o[p] + w * mean; };
        std::map<Point, double> copyOnly;
        relax({2, 2}, 0.25 * (o[{1, 2}] + o[{2, 1}] + o[{3, 2}] + o[{2, 3}]));
        relax({2, 1}, 0.5 * (o[{1, 1}] + o[{3, 1}]));
        relax({2, 3}, 0.5 * (o[{1, 3}] + o[{3, 3}]));
        relax({3, 2}, 0.25 * (o[{2, 2}] + o[{3, 1}] + o[{4, 2}] + o[{3, 3}]));
        relax({3, 1}, 0.5 * (o[{2, 1}] + o[{4, 1}]));
        relax({3, 3}, 0.5 * (o[{2, 3}] + o[{4, 3}]));
        if (k.variant == 2) {
            relax({1, 2}, 0.5 * (o[{1, 1}] + o[{1, 3}]));
            copyOnly[{1, 1}] = (1 - w) * o[{1, 1}] + w * o[{1, 2}];
            relax({4, 2}, 0.5 * (o[{4, 1}] + o[{4, 3}]));
        }
        copyOnly[{4, 3}] = (1 - w) * o[{4, 3}] + w * o[{4, 2}];
        const auto start = levels();
        Fint(154, 1) = k.variant;
        Freal(154, 2) = w;
        finishSurfaceUpdate();
        for (const auto& [p, v] : o) {
            const bool onlyCopy = copyOnly.count(p) > 0;
            EXPECT_NEAR(z(p.first, p.second), onlyCopy ? start.at(p) : v, 1e-12) << p.first << "," << p.second;
            EXPECT_NEAR(copy(p.first, p.second), onlyCopy ? copyOnly[p] : v, 1e-12) << p.first << "," << p.second;
        }
        if (w == 0.0) expectLevels(start);
    }
}

TEST_F(FinishSurfaceTest, WetPointSmoothingVariants) {
    // Block 1 of 3 x 3 columns (grid points 1..4 both ways), column (4, 4)
    // dry: point (3, 3) and the points beside that column are left alone.
    for (int variant : {3, 4}) {
        SCOPED_TRACE(variant);
        resetCaseState();
        build(3, 3);
        zval[4][4][0] = 0;
        setLevels([](int i, int j) { return std::sin(1.3 * i + 0.4 * j) + 0.2 * j; });
        auto o = levels();
        auto mean4 = [&](int i, int j) { return 0.25 * (o[{i - 1, j}] + o[{i, j - 1}] + o[{i + 1, j}] + o[{i, j + 1}]); };
        o[{2, 2}] = mean4(2, 2);
        o[{2, 3}] = mean4(2, 3);
        if (variant == 4) {
            o[{2, 1}] = 0.5 * (o[{1, 1}] + o[{3, 1}]);
            o[{2, 4}] = 0.5 * (o[{1, 4}] + o[{3, 4}]);
        }
        o[{3, 2}] = mean4(3, 2);
        if (variant == 4) {
            o[{3, 1}] = 0.5 * (o[{2, 1}] + o[{4, 1}]);
            o[{1, 2}] = 0.5 * (o[{1, 1}] + o[{1, 3}]);
            o[{4, 2}] = 0.5 * (o[{4, 1}] + o[{4, 3}]);
            o[{1, 3}] = 0.5 * (o[{1, 2}] + o[{1, 4}]);
        }
        Fint(154, 1) = variant;
        Freal(154, 2) = 1.0;
        finishSurfaceUpdate();
        expectLevels(o);
    }
}

TEST_F(FinishSurfaceTest, TopPressureSmoothingPassesOverDryAndOneCellColumns) {
    // Block 1 of 4 x 3 columns, two cells each (top half height 0.25). With
    // w = 1 every column with a cell under its top cell moves its point to the
    // mean of the i-neighbours (read before the pass); column (3, 3) is dry
    // and column (4, 3) has one cell: their points keep their levels.
    struct Case {
        double w, pressure;
        bool moves;
    } cases[] = {
        {1.0, 0.0, true},
        {0.0, 0.0, false},          // r = 1: no step
        {0.0, -9196.875, true},     // r = 3.5: o = 2, h = 1
        {0.0, -14715.0, false},     // r = 5: o = 4, h = 2: a step of twice the difference
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "w " << k.w << ", p " << k.pressure);
        resetCaseState();
        build(4, 3);
        zval[3][3][0] = 0;
        const int one = lowest(4, 3);
        Ccellt[one] = 0;
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = k.pressure;
        setLevels([](int i, int j) { return 1.0 + 0.3 * i * i + 0.01 * j; });
        const auto o = levels();
        auto expected = o;
        for (int i = 2; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                const bool skip = j == 1 || (i == 3 && j == 3) || (i == 4 && j == 3);
                if (skip) continue;
                if (k.moves) expected[{i, j}] = 0.5 * (o.at({i - 1, j}) + o.at({i + 1, j}));
                else if (k.pressure < -10000) expected[{i, j}] = -o.at({i, j}) + (o.at({i - 1, j}) + o.at({i + 1, j}));
            }
        Fint(154, 1) = 5;
        Freal(154, 2) = k.w;
        finishSurfaceUpdate();
        expectLevels(expected);
    }
}

// --- section levels, dry levels, dry edges ----------------------------------------

TEST_F(FinishSurfaceTest, SectionLevelsOnlyRaise) {
    Fint(371, 1) = 1;
    build(3, 2);
    setLevels([](int, int) { return 1.0; });
    // Columns (2..4, 2..3). Minimum levels per column.
    auto minLevel = [](int i, int j) -> double& { return Bminwaterlevel[pointbed[i][j]]; };
    minLevel(2, 2) = 1.4;    // raises its four corners
    minLevel(3, 2) = 0.7;    // below the level: nothing
    minLevel(4, 3) = -100;   // removed from a path
    minLevel(4, 2) = -1e30;  // ignored
    minLevel(2, 3) = 1.2;
    auto expected = levels();
    for (Point p : {Point{1, 1}, {2, 1}, {1, 2}, {2, 2}}) expected[p] = 1.4;
    for (Point p : {Point{1, 3}, {2, 3}}) expected[p] = 1.2;
    Fint(351, 1) = 2;  // F 351 2 leaves them
    finishSurfaceUpdate();
    EXPECT_DOUBLE_EQ(z(1, 1), 1.0);
    Fint(351, 1) = 0;
    finishSurfaceUpdate();
    expectLevels(expected);

    // Called by itself (as after bed changes): a dry column's minimum is not read.
    zval[2][2][0] = 0;
    setLevels([](int, int) { return 1.0; });
    raiseToSectionLevels();
    EXPECT_DOUBLE_EQ(z(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(z(1, 2), 1.2);
}

TEST_F(FinishSurfaceTest, DryLevelLimitOnlyLowers) {
    build(3, 2);
    Freal(94, 1) = 0.1;
    Fint(379, 1) = 1;
    Freal(379, 2) = 5;      // depth limit 0.5
    Freal(379, 3) = 0.003;  // 300 k below it: k < 1e-5
    setLevels([](int, int) { return 1.0; });
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 1e-3;
    // Columns (2, 2) and (2, 3): quiet near the bed.
    Ckinen[lowest(2, 2)] = Ckinen[lowest(2, 3)] = 5e-6;
    struct Case {
        Point p;
        double level, expected;
    } cases[] = {
        {{1, 1}, 0.3, 0.05},   // shallow beside quiet columns only
        {{1, 2}, 0.04, 0.04},  // already below bed + 0.5 d0: never raised
        {{1, 3}, 0.7, 0.7},    // deep
        {{2, 2}, 0.3, 0.3},    // turbulent columns (3, 2), (3, 3) beside it
        {{2, 1}, 0.3, 0.3},    // the same with (3, 2)
    };
    for (const Case& k : cases) z(k.p.first, k.p.second) = copy(k.p.first, k.p.second) = k.level;
    finishSurfaceUpdate();
    for (const Case& k : cases) {
        EXPECT_DOUBLE_EQ(z(k.p.first, k.p.second), k.expected) << k.p.first << "," << k.p.second;
        EXPECT_DOUBLE_EQ(copy(k.p.first, k.p.second), k.level) << "the copy is not set here";
    }
    // No turbulence at all counts as nothing to compare.
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0;
    z(1, 1) = 0.3;
    finishSurfaceUpdate();
    EXPECT_DOUBLE_EQ(z(1, 1), 0.3);
}

TEST_F(FinishSurfaceTest, DryEdgeSmoothing) {
    // Block 1 of 4 x 4 columns; column (3, 3) dry. Its corner points (2..3,
    // 2..3) start 1.0 above the rest and are smoothed in four passes of two
    // sweeps each towards their neighbours.
    struct Case {
        int f425;
        int dryActive;  // activeij of the dry column
        bool dry;
    } cases[] = {
        {1, 1, true},
        {2, 0, true},
        {1, 1, false},  // no dry column: nothing changes
        {2, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 425 " << k.f425 << (k.dry ? ", dry column" : ", no dry column"));
        resetCaseState();
        Fint(425) = k.f425;
        build(4, 4);
        for (int i = 2; i <= 5; ++i)
            for (int j = 2; j <= 5; ++j) activeij[i][j] = 1;
        activeij[3][3] = k.dryActive;
        if (k.dry) Bcellb[pointbed[3][3]] = 0;
        setLevels([](int i, int j) { return (i == 2 || i == 3) && (j == 2 || j == 3) ? 2.0 : 1.0; });
        const auto before = levels();
        finishSurfaceUpdate();
        for (const auto& [p, v] : levels()) {
            const bool corner = before.at(p) == 2.0;
            EXPECT_DOUBLE_EQ(copy(p.first, p.second), v);
            if (!k.dry || !corner) {
                EXPECT_DOUBLE_EQ(v, before.at(p)) << p.first << "," << p.second;
                continue;
            }
            // Each sweep takes the excess over 1.0 down by at least a quarter
            // (half way to the neighbours, two of which are raised too): the
            // eight sweeps of four passes leave less than 0.75^8 of it; six
            // sweeps would leave more than 0.12, ten less than 0.04.
            EXPECT_GT(v - 1.0, 0.04) << p.first << "," << p.second;
            EXPECT_LT(v - 1.0, std::pow(0.75, 8)) << p.first << "," << p.second;
        }
    }
}

// --- water volume and storage change ------------------------------------------------

TEST_F(FinishSurfaceTest, WaterVolumeOfAPlanarSurface) {
    // Two blocks of 2 x 3 unit columns, bed 0, surface 1 + 0.1 x + 0.05 y:
    // block 1 covers x 0..2, block 2 x 2..4.
    auto planar = [](int i, int j) { return 1.0 + 0.1 * Xgrid[i][j] + 0.05 * Ygrid[i][j]; };
    auto exact = [](double x0, double x1) { return (x1 - x0) * 3.0 * (1.0 + 0.05 * (x0 + x1) + 0.05 * 1.5); };
    struct Case {
        int flag2;
        double expected;
    } cases[] = {
        {1, exact(0, 2) + exact(2, 4)},
        {0, exact(0, 2)},  // block 2 does not take part
    };
    for (const Case& k : cases) {
        resetCaseState();
        build(2, 3, 2);
        G26Flag[2] = k.flag2;
        setLevels(planar, 1);
        setLevels(planar, 2);
        EXPECT_NEAR(waterVolume(), k.expected, 1e-12);
    }
    // Points below the bed count as depth 0.
    z(1, 1) = -5.0;
    const double corner = 0.25 * planar(1, 1);
    EXPECT_NEAR(waterVolume(), exact(0, 2) - corner, 1e-12);

    // F 287: the storage change is the volume before minus the volume after.
    setLevels(planar, 1);
    Fint(287, 1) = 1;
    StorageChange = waterVolume();
    setLevels([&](int i, int j) { return planar(i, j) + 0.1; }, 1);
    finishSurfaceUpdate();
    EXPECT_NEAR(StorageChange, -0.1 * 6.0, 1e-12);
}

// --- pressure reset (F 128) ---------------------------------------------------------

TEST_F(FinishSurfaceTest, PressureResetOptions) {
    build(3, 3, 2);
    G26Flag[2] = 0;
    GlobZRef = 0.8;
    auto fill = [] {
        for (int c = 0; c <= NoCells; ++c) Cpres[c] = 100.0 + c;
    };
    fill();
    Fint(128) = -1;
    finishSurfaceUpdate();
    for (int c = 0; c <= NoCells; ++c) EXPECT_EQ(Cpres[c], 0.0);

    fill();
    Fint(128) = 3;
    finishSurfaceUpdate();
    for (int c = 1; c <= NoCells; ++c) {
        const bool blockOne = c >= BlockTable[1].cellstart && c <= BlockTable[1].cellend;
        EXPECT_NEAR(Cpres[c], blockOne ? 9810.0 * (1.0 - 0.8) : 100.0 + c, 1e-9) << c;
    }

    fill();
    Fint(128) = 1;  // no such option
    finishSurfaceUpdate();
    EXPECT_EQ(Cpres[5], 105.0);
}

TEST_F(FinishSurfaceTest, SupercriticalColumnsGetTheirEnergyLevelPressure) {
    // Column (3, 3) of a 3 x 3 block (two cells of 0.5 m, bed 0): a flux
    // through its east (or north) faces; u = 0.001 Q / A with A = 1 m2.
    struct Case {
        const char* name;
        bool north;
        double q;          // kg/s through the column's side
        Point raised;      // the column whose cells are raised; (0, 0): none
    } cases[] = {
        {"east, downstream", false, 4000.0, {3, 3}},
        {"east, upstream", false, -4000.0, {4, 3}},
        {"east, subcritical", false, 2000.0, {0, 0}},
        {"north, downstream", true, 4000.0, {3, 3}},
        {"north, upstream", true, -4000.0, {3, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build(3, 3);
        GlobZRef = 1.0;
        GlobPresRef = 50.0;
        for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0;
        for (int c = 1; c <= NoCells; ++c) {
            Cpres[c] = 10.0 * c;
            Cxvel[c] = 3.0;
            Cyvel[c] = 1.0;
        }
        for (int c = lowest(3, 3); c > 0; c = Ccellt[c]) Fflux[k.north ? Csurfn[c] : Csurfe[c]] = 0.5 * k.q;
        const int raisedTop = k.raised.first ? top(k.raised.first, k.raised.second) : 0;
        if (raisedTop) Cpres[Ccellb[raisedTop]] = 1e6;  // already above: kept
        std::vector<double> before(Cpres, Cpres + NoCells + 1);
        Fint(128) = 2;
        finishSurfaceUpdate();
        const double u = 0.001 * k.q;
        const double p = (0.0 + 1.5 * u * u / 9.81 - 10.0 / 19.62 - 1.0) * 9810.0 + 50.0;
        for (int c = 1; c <= NoCells; ++c) {
            double expected = before[c];
            if (raisedTop && (c == raisedTop || c == Ccellb[raisedTop])) expected = std::max(before[c], p);
            EXPECT_NEAR(Cpres[c], expected, 1e-9) << c;
        }
    }
}

// --- per-update state and the time log -------------------------------------------

TEST_F(FinishSurfaceTest, PerUpdateStateIsCleared) {
    Fint(271) = 1;
    Fint(143) = 1;
    build(3, 2, 2);
    G26Flag[2] = 0;
    for (int b = 1; b <= NoBedCells; ++b) Csurfacework[b] = 0.3;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            f143level[i][j] = f143value[i][j] = 1.5;
            f143mark[i][j] = f143count[i][j] = f143flag[i][j] = 2;
        }
    ItersSinceSurfaceUpdate = 7;
    SurfaceUpdated = 0;
    finishSurfaceUpdate();
    for (int b = 1; b <= NoBedCells; ++b) EXPECT_EQ(Csurfacework[b], 0.0);
    EXPECT_EQ(ItersSinceSurfaceUpdate, 0);
    EXPECT_EQ(SurfaceUpdated.load(), 1);
    for (int h = 1; h <= 2; ++h) {
        const BlockRecord& r = BlockTable[h];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const bool cleared = h == 1;
                EXPECT_EQ(f143level[i][j], cleared ? 0.0 : 1.5);
                EXPECT_EQ(f143value[i][j], cleared ? 0.0 : 1.5);
                EXPECT_EQ(f143mark[i][j], cleared ? 0 : 2);
                EXPECT_EQ(f143count[i][j], cleared ? 0 : 2);
                EXPECT_EQ(f143flag[i][j], cleared ? 0 : 2);
            }
    }
    EXPECT_EQ(f143level[1][1], 1.5) << "grid points outside the columns are not statistics";

    // Without F 271 and F 143 the fields stay.
    Fint(271) = 0;
    Fint(143) = 0;
    Csurfacework[1] = 0.3;
    ItersSinceSurfaceUpdate = 7;
    finishSurfaceUpdate();
    EXPECT_EQ(Csurfacework[1], 0.3);
    EXPECT_EQ(ItersSinceSurfaceUpdate, 7);
}

TEST_F(FinishSurfaceTest, TimeLogRowIsClosedOnlyWhenTheUpdateStartedIt) {
    build(3, 2);
    SurfaceLogRow row{};
    row.cell = 1;
    writeSurfaceLogRow(row);
    const std::string started = readFile("ravavu-t");
    finishSurfaceUpdate();
    char dep2[64];
    std::snprintf(dep2, sizeof dep2, "%lf\n", meanWaterDepth());
    EXPECT_EQ(readFile("ravavu-t"), started + dep2);

    // A second finishing without a new row appends nothing.
    finishSurfaceUpdate();
    EXPECT_EQ(readFile("ravavu-t"), started + dep2);
}

// --- grid rebuild -------------------------------------------------------------------

class RebuildTest : public FinishSurfaceTest {
protected:
    // A 3 x 2 box of 1 m deep columns whose grid was generated once, so that
    // the cells are numbered as the generator numbers them; distinct flow
    // fields. A transient case (F 17) has the old-value copies, with F 208
    // also the two-steps-back ones. Five columns along give inner faces with
    // a cell beyond each side, where the fluxes have their pressure term.
    void buildForRebuild(double f17 = 1.0, int f208 = 1, int columns = 3) {
        Freal(17) = f17;
        Fint(208) = f208;
        build(columns, 2);
        Fint(37) = 0;
        generateGrid();
        metric();
        BedMake();
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 1.0 + 0.01 * c;
            Cyvel[c] = 0.2 - 0.01 * c;
            Czvel[c] = 0.001 * c;
            Cpres[c] = 10.0 * c;
            Ckinen[c] = 1e-3 * c;
            Cepsilon[c] = 1e-4 * c;
            CinvAp[c] = 5.0;
        }
    }

    // The surface set to s at every grid point of block 1.
    void setSurface(double s) {
        const BlockRecord& r = block();
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) z(i, j) = copy(i, j) = s;
    }

    // Stale old-value copies: what a rebuild must not carry into the new grid.
    void staleCopies(double old, double old2) {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel_old[c] = Cyvel_old[c] = Czvel_old[c] = Pres_old[c] = Ckinen_old[c] = Cepsilon_old[c] = old;
            if (Cxvel_old2) Cxvel_old2[c] = Cyvel_old2[c] = Czvel_old2[c] = old2;
        }
    }
};

TEST_F(RebuildTest, CellsFollowTheNewSurfaceAndTheFluxesTheNewGrid) {
    buildForRebuild();
    const int cells = NoCells;
    std::vector<double> u(Cxvel, Cxvel + cells + 1), p(Cpres, Cpres + cells + 1), eps(Cepsilon, Cepsilon + cells + 1);
    computeFaceFluxes(FaceFirst, FaceLast);
    const std::vector<double> oldGridFluxes(Fflux, Fflux + NoSurfaces + 1);
    staleCopies(-1.0, -2.0);
    setSurface(1.1);
    SurfaceUpdated = 0;
    finishSurfaceUpdate();

    EXPECT_EQ(SurfaceUpdated.load(), 1);
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 3; ++j) {
            const int t = top(i, j);
            ASSERT_GT(t, 0);
            EXPECT_NEAR(Czcenter[t] + Ckdist[t], 1.1, 1e-12) << "top of column " << i << "," << j;
        }
    // The same columns of cells, carried over from the copies taken before the
    // rebuild (stale copies would have brought -1 back).
    ASSERT_EQ(NoCells, cells);
    for (int c = 1; c <= cells; ++c) {
        EXPECT_EQ(CinvAp[c], 0.0) << "a transient run's weights start afresh";
        EXPECT_EQ(Cxvel[c], u[c]) << c;
        EXPECT_EQ(Cpres[c], p[c]) << c;
        EXPECT_EQ(Cepsilon[c], eps[c]) << c;
        EXPECT_EQ(Cxvel_old2[c], -1.0) << "the previous copies moved back one step";
    }
    // The fluxes are those of the new faces (10 % higher), not the old grid's.
    const std::vector<double> rebuilt(Fflux, Fflux + NoSurfaces + 1);
    std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);
    computeFaceFluxes(FaceFirst, FaceLast);
    ASSERT_EQ(oldGridFluxes.size(), rebuilt.size());
    int changed = 0;
    for (int f = 1; f <= NoSurfaces; ++f) {
        EXPECT_NEAR(rebuilt[f], Fflux[f], 1e-9) << f;
        if (std::fabs(rebuilt[f] - oldGridFluxes[f]) > 1e-6) ++changed;
    }
    EXPECT_GT(changed, 0);
}

// A rebuild under a surface that did not move must leave a steady flow that
// has stopped changing as it was: the same fields, the same momentum weights
// of the face fluxes' pressure term, the same fluxes. Cleared weights dropped
// that term from the fluxes and every update of a converged steady run
// kicked all six residuals a thousandfold. A transient run starts each step's
// weights afresh (cleared), and its own old copy of the weights (the sediment
// time loop's) is not touched.
TEST_F(RebuildTest, UnmovedSurfaceLeavesASteadyFlowAsItWas) {
    struct Case {
        const char* name;
        double f17;
        int f208;
        bool carried;
    } cases[] = {{"steady", 0.0, 0, true}, {"transient", 1.0, 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        buildForRebuild(k.f17, k.f208, 5);
        Freal(21) = 1.0;  // the pressure term at full weight
        InvRelaxU = 1.0;
        const int cells = NoCells;
        for (int c = 1; c <= cells; ++c) {
            CinvAp[c] = 1.0 / (50.0 + 7.0 * c);
            Cpres[c] = 100.0 * (c % 3);  // a pressure that zigzags along the columns
        }
        if (CinvAp_old)
            for (int c = 1; c <= cells; ++c) CinvAp_old[c] = -3.0;
        computeFaceFluxes(FaceFirst, FaceLast);
        const std::vector<double> weights(CinvAp, CinvAp + cells + 1), fluxes(Fflux, Fflux + NoSurfaces + 1);
        // The pressure term is part of these fluxes: they differ from 1000 u.A.
        double term = 0;
        for (int f = 1; f <= NoSurfaces; ++f) {
            const int a = Fcell1[f], b = Fcell2[f];
            if (a <= 0 || b <= 0) continue;
            const double w1 = Fdist2[f] / (Fdist1[f] + Fdist2[f]), w2 = 1 - w1;
            const double plain = 1000.0 * ((w1 * Cxvel[a] + w2 * Cxvel[b]) * Fax[f] +
                                           (w1 * Cyvel[a] + w2 * Cyvel[b]) * Fay[f] +
                                           (w1 * Czvel[a] + w2 * Czvel[b]) * Faz[f]);
            term = std::max(term, std::fabs(Fflux[f] - plain));
        }
        ASSERT_GT(term, 1e-3);

        rebuildGridUnderSurface();
        ASSERT_EQ(NoCells, cells);
        for (int c = 1; c <= cells; ++c) {
            EXPECT_EQ(CinvAp[c], k.carried ? weights[c] : 0.0) << c;
            if (CinvAp_old) {
                EXPECT_EQ(CinvAp_old[c], -3.0) << c;
            }
        }
        if (!k.carried) continue;
        for (int f = 1; f <= NoSurfaces; ++f)
            EXPECT_NEAR(Fflux[f], fluxes[f], 1e-9 * (1.0 + std::fabs(fluxes[f]))) << f;
    }
}

TEST_F(RebuildTest, RebuildOnlyWhenTheGridIsNotKept) {
    struct Case {
        int f37, f166, f308;
        bool rebuilt;
    } cases[] = {
        {0, 0, 0, true}, {1, 0, 0, false}, {3, 0, 0, false}, {1, 1, 0, true}, {1, 0, 2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 37 " << k.f37 << ", F 166 " << k.f166 << ", F 308 " << k.f308);
        resetCaseState();
        buildForRebuild();
        Fint(37) = k.f37;
        Fint(166) = k.f166;
        Fint(308) = k.f308;
        setSurface(1.2);
        SurfaceUpdated = 0;
        finishSurfaceUpdate();
        const int t = top(3, 3);
        EXPECT_NEAR(Czcenter[t] + Ckdist[t], k.rebuilt ? 1.2 : 1.0, 1e-12);
        EXPECT_EQ(CinvAp[1], k.rebuilt ? 0.0 : 5.0);
        EXPECT_DOUBLE_EQ(z(3, 3), 1.2) << "the levels change either way";
        EXPECT_EQ(SurfaceUpdated.load(), 1);
    }
}

TEST_F(RebuildTest, OldValueCopiesCoverTheActiveRangeOrTheWholeGrid) {
    // The levels stay, so the new grid is the old one and every cell takes
    // back what its old-value copy holds: its own value where the copy was
    // taken, the stale -1 elsewhere.
    struct Case {
        bool wholeGrid, twoStepsBack;
    } cases[] = {{false, true}, {true, true}, {false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "whole grid " << k.wholeGrid << ", two steps back " << k.twoStepsBack);
        resetCaseState();
        buildForRebuild();
        const int cells = NoCells;
        ASSERT_GE(cells, 6);
        std::vector<double> u(Cxvel, Cxvel + cells + 1), p(Cpres, Cpres + cells + 1), k2(Ckinen, Ckinen + cells + 1);
        staleCopies(-1.0, -2.0);
        CellFirst = 3;
        CellLast = 5;
        GridRebuild how;
        how.wholeGrid = k.wholeGrid;
        how.twoStepsBack = k.twoStepsBack;
        rebuildGridUnderSurface(how);
        ASSERT_EQ(NoCells, cells);
        for (int c = 1; c <= cells; ++c) {
            const bool copied = k.wholeGrid || (c >= 3 && c <= 5);
            EXPECT_EQ(Cxvel[c], copied ? u[c] : -1.0) << c;
            EXPECT_EQ(Cpres[c], copied ? p[c] : -1.0) << c;
            EXPECT_EQ(Ckinen[c], copied ? k2[c] : -1.0) << c;
            EXPECT_EQ(Cxvel_old2[c], copied && k.twoStepsBack ? -1.0 : -2.0) << c;
            EXPECT_EQ(Czvel_old2[c], copied && k.twoStepsBack ? -1.0 : -2.0) << c;
        }
    }
    // A steady run has no old-value arrays: the rebuild goes on without them.
    resetCaseState();
    buildForRebuild(0.0, 0);
    ASSERT_EQ(Cxvel_old, nullptr);
    setSurface(1.2);
    rebuildGridUnderSurface();
    EXPECT_NEAR(Czcenter[top(3, 3)] + Ckdist[top(3, 3)], 1.2, 1e-12);
    EXPECT_EQ(CinvAp[1], 5.0);
}

TEST_F(RebuildTest, MultigridLevelsWhenAskedAndNoneAppendedYet) {
    struct Case {
        int f168, f37;
        bool multigrid, onlyF37Zero;
        int calls;
    } cases[] = {
        {0, 0, true, false, 0},
        {2, 0, true, false, 1},
        {2, 0, false, false, 0},
        {2, 1, true, true, 0},
        {2, 0, true, true, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 168 " << k.f168 << ", F 37 " << k.f37);
        resetCaseState();
        resetEquationContext();
        Fint(168) = k.f168;  // the link array is allocated with the grid
        buildForRebuild();
        BlockTable[1].active = 1;
        Fint(168) = k.f168;
        Fint(37) = k.f37;
        GridRebuild how;
        how.multigrid = k.multigrid;
        how.multigridOnlyF37Zero = k.onlyF37Zero;
        rebuildGridUnderSurface(how);
        // Levels built: the level count is set and the first level follows the grid cells.
        EXPECT_EQ(MGLevelCount > 0 ? 1 : 0, k.calls);
        if (k.calls) {
            ASSERT_NE(MGLink, nullptr);
            EXPECT_EQ(MGLevelRecord, NoBlocks + 1);
            EXPECT_EQ(BlockTable[MGLevelRecord].cellstart, NoCells + 1);
            EXPECT_GE(BlockTable[MGLevelRecord].cellend, NoCells + 1);
        }
        EXPECT_EQ(BlockTable[NoBlocks].slide, 0);  // the generator ran, not the slide block
    }
}

TEST_F(RebuildTest, SlideBlockInPlaceOfTheGenerator) {
    buildSlideBlockGrid(SlideGridShape());
    for (int c = 1; c <= NoCells; ++c) CinvAp[c] = 5.0;
    // The rebuild under the surface builds the slide block only: block 1's cells stay.
    const int cells = BlockTable[1].cellend;
    std::vector<int> bottoms;
    for (int c = 1; c <= cells; ++c) bottoms.push_back(Ccellb[c]);
    GridRebuild how;
    how.slideBlock = true;
    rebuildGridUnderSurface(how);
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(BlockTable[2].slide, 1);
    EXPECT_EQ(BlockTable[2].cellstart, cells + 1);
    EXPECT_GT(NoCells, cells);
    for (int c = 1; c <= cells; ++c) ASSERT_EQ(Ccellb[c], bottoms[c - 1]) << c;
    EXPECT_EQ(CinvAp[1], 0.0);
    EXPECT_EQ(SurfaceUpdated.load(), 1);

    // A slide block that does not fit the arrays ends the run.
    const std::size_t logStart = log().size();
    EXPECT_EXIT(
        {
            MaxCeller = cells + 2;
            refreshCapacityLimits();
            rebuildGridUnderSurface(how);
        },
        ExitedWithCode(exitStatus(-1)), "");
    EXPECT_NE(log().find("Error: the grid with the slide block could not be rebuilt, code -", logStart), std::string::npos);
}

TEST_F(RebuildTest, CapacityOverflowEndsTheRunWithTheGeneratorsMessage) {
    buildForRebuild();
    MaxCeller = NoCells - 1;
    EXPECT_EXIT(finishSurfaceUpdate(), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_NE(log().find("Error: Unstructured arrays are too small. Increase with the F 65 data set.\n"),
              std::string::npos);
}

}  // namespace

}  // namespace finish_surface_test
}  // namespace
