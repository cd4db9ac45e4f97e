// Top-cell surface algorithm on box grids with hand-set pressures, fluxes,
// velocities and levels: the level change per column, the corner weights and
// limits, the boundary stages (series levels, extrapolation, limiters,
// minimum outflow depth), the source mode, the slide body and the rebuild.
//
// Box grids of the test support: block 1's columns are i 2..nx1+1, j
// 2..ny+1, its grid points i 1..nx1+1, j 1..ny+1; cells are 1 m x 1 m and the
// water is 1 m deep in two layers unless a test says otherwise. Most cases
// keep the grid (F 37 1) so that only the levels move.
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/boundary_levels.h"
#include "core/surface/surface_tfs.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/slide_grid.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace surface_tfs_test {

namespace {

using Point = std::pair<int, int>;
using Levels = std::map<Point, double>;

class SurfaceTfsTest : public CaseFolderTest {
protected:
    BoxGridShape spec;
    std::vector<double> times, lows, highs;

    void TearDown() override {
        TimeiTime = TimeiLevel = TimeiValue = nullptr;
        NoTimeiSteps = 0;
        CaseFolderTest::TearDown();
    }

    // The box with still water, the grid kept, and the options that make a
    // single column's change easy to read: equal corner weights, no edge
    // factor, no depth clamp, no boundary stage.
    void build(int nx1, int ny, int nz = 2) {
        spec.nx1 = nx1;
        spec.ny = ny;
        spec.nz = nz;
        spec.dz = 1.0 / nz;
        buildBoxGrid(spec);
        Fint(36) = 1;
        Fint(37) = 1;
        Freal(17) = 2.0;
        Freal(175) = 0.1;
        Fint(179, 1) = 0;
        Fint(179, 2) = 0;
        Freal(58, 6) = 1.0;
        Fint(403, 1) = 0;
        Freal(403, 2) = 0.02;
        Fint(353) = 0;
        Wreal(1, 1) = 50.0;
        Freal(254) = 0.5;
        Freal(332) = 1.0;
        hydrostatic();
    }

    const BlockRecord& block() const { return BlockTable[1]; }
    double& z(int i, int j) { return zval[i][j][nk]; }
    int lowest(int i, int j) const { return static_cast<int>(zval[i][j][0]); }
    int top(int i, int j) const {
        int c = lowest(i, j);
        while (Ccellt[c] > 0) c = Ccellt[c];
        return c;
    }

    // Every cell at the pressure of the water above its centre.
    void hydrostatic() {
        for (int c = 1; c <= NoCells; ++c) {
            if (Ccellt[c] != 0) continue;
            double d = 0;
            for (int k = c; k > 0; k = Ccellb[k]) {
                d += Ckdist[k];
                Cpres[k] = 9810.0 * d;
                d += Ckdist[k];
            }
        }
    }
    // The top cell of column (i, j) with a head `excess` m above still water.
    void headExcess(int i, int j, double excess) { Cpres[top(i, j)] = 9810.0 * (Ckdist[top(i, j)] + excess); }

    void columnVelocity(int i, int j, double u, double v) {
        for (int c = lowest(i, j); c > 0; c = Ccellt[c]) Cxvel[c] = u, Cyvel[c] = v;
    }

    Levels levels() {
        Levels m;
        const BlockRecord& r = block();
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) m[{i, j}] = z(i, j);
        return m;
    }
    void setLevels(double (*f)(int, int)) {
        const BlockRecord& r = block();
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) z(i, j) = zval[i][j][nk + 1] = f(i, j);
    }
    // Change of every grid point against `before`.
    Levels changes(const Levels& before) {
        Levels d;
        for (const auto& [p, v] : before) d[p] = z(p.first, p.second) - v;
        return d;
    }

    // Group g: the faces of side `side` (2 east, 4 west) of the cells of the listed columns.
    void group(int g, int inflow, int side, const std::vector<Point>& columns) {
        ensureDischargeGroups();
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = inflow;
        d.surfno = 0;
        for (const Point& p : columns)
            for (int c = lowest(p.first, p.second); c > 0; c = Ccellt[c])
                d.surflist[d.surfno++] = side == 2 ? Csurfe[c] : Csurfw[c];
    }
    // West inflow group 1 and east outflow group 2 over the whole block.
    void westEastGroups() {
        const BlockRecord& r = block();
        std::vector<Point> west, east;
        for (int j = r.jstart; j <= r.jend; ++j) west.push_back({r.istart, j}), east.push_back({r.iend, j});
        group(1, 1, 4, west);
        group(2, 0, 2, east);
    }

    void series(std::vector<double> t, std::vector<double> down, std::vector<double> up) {
        times = std::move(t), lows = std::move(down), highs = std::move(up);
        TimeiTime = times.data();
        TimeiLevel = lows.data();
        TimeiValue = highs.data();
        NoTimeiSteps = static_cast<int>(times.size());
    }
};

double still(int, int) { return 1.0; }

// --- level change per column -------------------------------------------------

TEST_F(SurfaceTfsTest, StillWaterDoesNotMove) {
    build(4, 3);
    Fint(179, 1) = 1;
    Freal(58, 6) = 2.0;
    Fint(403, 1) = 1;
    const Levels before = levels();
    surface_tfs(0, 1);
    for (const auto& [p, dz] : changes(before)) EXPECT_EQ(dz, 0.0) << p.first << "," << p.second;
}

// One column of two cells with given fluxes and velocities: its four corners
// all move by a quarter of the change E of the F 36 row.
TEST_F(SurfaceTfsTest, LevelChangeByF36) {
    const double dt = 2.0, alpha = 0.1;
    // Top cell: fluxes out east 30, in west 10, out north 5, in from below 50
    // (net outflow of the cell -25 kg/s); bottom cell: net side outflow 5.
    // Velocity of the top cell (0.3, 0.4, 0.01), speed 0.5 m/s, depth 1 m.
    const double e14 = 0.01 * dt, e16 = 0.001 * 25 * dt, e15 = 0.5 * (e14 + e16), e12 = -0.030 * dt;
    const double beta = 0.5 * 3.33333 - 1;
    struct Case {
        int f36, slides;
        double dt, expected;
    } cases[] = {
        {1, 0, dt, 0.05 * alpha},
        {11, 0, dt, 0.025 * dt * alpha},
        {12, 0, dt, e12},
        {13, 0, dt, 0.01 * dt * alpha},
        {14, 0, dt, e14},
        {15, 0, dt, e15},
        {16, 0, dt, e16},
        {17, 0, dt, 0.5 * e16 + 0.5 * e14},
        {18, 0, dt, (45 - 25) * 0.001 * dt},
        {19, 0, dt, beta * e15 + (1 - beta) * e12},
        {5, 0, dt, 0.0},
        {5, 2, dt, 0.5 * e16 + 0.5 * e14},  // a slide run takes the row-17 rule
        {12, 0, 0.0, 0.0},                  // steady: no time step, no change
        {16, 0, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 36 " << k.f36 << ", F 236 " << k.slides << ", F 17 " << k.dt);
        resetCaseState();
        build(1, 1);
        Fint(36) = k.f36;
        Fint(236, 1) = k.slides;
        Freal(17) = k.dt;
        const int t = top(2, 2), b = lowest(2, 2);
        Fflux[Csurfe[t]] = 30, Fflux[Csurfw[t]] = 10, Fflux[Csurfn[t]] = 5, Fflux[Csurfs[t]] = 0;
        Fflux[Csurfb[t]] = 50;
        Fflux[Csurfe[b]] = 20, Fflux[Csurfw[b]] = 10, Fflux[Csurfn[b]] = 0, Fflux[Csurfs[b]] = 5;
        Cxvel[t] = 0.3, Cyvel[t] = 0.4, Czvel[t] = 0.01;
        headExcess(2, 2, 0.05);
        const Levels before = levels();
        surface_tfs(0, 1);
        for (const auto& [p, dz] : changes(before)) EXPECT_NEAR(dz, 0.25 * k.expected, 1e-12) << p.first << "," << p.second;
    }
}

// --- corner weights -------------------------------------------------------------

TEST_F(SurfaceTfsTest, CornerWeightsFollowTheFlowAndItsFroudeNumber) {
    const double e = 0.005;  // F 36 1 with a head excess of 5 cm
    struct Case {
        double u;
        int extra;            // F 179 second value
        double w[4];          // P1 (1,1), P2 (2,1), P3 (2,2), P4 (1,2)
    } cases[] = {
        {1.0, 0, {0.5, 0, 0, 0.5}},   // Fr 0.32: the upstream (west) corners
        {4.0, 0, {0, 0.5, 0.5, 0}},   // Fr 1.28: the downstream ones
        {0.0, 0, {0, 0, 0, 0}},       // no flow, no extra weight: nothing moves
        {0.0, 2, {0.25, 0.25, 0.25, 0.25}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "u " << k.u << ", F 179 2nd " << k.extra);
        resetCaseState();
        build(1, 1);
        Fint(179, 1) = 1;
        Fint(179, 2) = k.extra;
        columnVelocity(2, 2, k.u, 0.0);
        headExcess(2, 2, 0.05);
        const Levels before = levels();
        surface_tfs(0, 1);
        const Point corners[4] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(z(corners[c].first, corners[c].second) - before.at(corners[c]), k.w[c] * e, 1e-9) << "P" << c + 1;
        EXPECT_NEAR(Bfroude[Cbedcell[lowest(2, 2)]], k.u / std::sqrt(9.81), 1e-9);
    }
}

TEST_F(SurfaceTfsTest, CornersOnTheBlockEdgeCountTheEdgeFactor) {
    const double e = 0.005;
    struct Case {
        int i, j, f179, f472;
        double u;
        Levels expected;  // share of E per corner
    } cases[] = {
        {3, 3, 0, 0, 0, {{{2, 2}, 0.25}, {{3, 2}, 0.25}, {{3, 3}, 0.25}, {{2, 3}, 0.25}}},  // inside
        {2, 3, 0, 0, 0, {{{1, 2}, 0.5}, {{2, 2}, 0.25}, {{2, 3}, 0.25}, {{1, 3}, 0.5}}},    // west edge
        {2, 2, 0, 0, 0, {{{1, 1}, 1.0}, {{2, 1}, 0.5}, {{2, 2}, 0.25}, {{1, 2}, 0.5}}},     // block corner
        {3, 2, 1, 0, 1, {{{2, 1}, 1.0}, {{3, 1}, 0}, {{3, 2}, 0}, {{2, 2}, 0.5}}},          // south edge, flow east
        {3, 2, 1, 1, 1, {{{2, 1}, 0.5}, {{3, 1}, 0.5}, {{3, 2}, 0.25}, {{2, 2}, 0.25}}},    // F 472: even weights there
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "column " << k.i << "," << k.j << ", F 472 " << k.f472);
        resetCaseState();
        build(3, 3);
        Freal(58, 6) = 2.0;
        Fint(179, 1) = k.f179;
        Fint(472) = k.f472;
        columnVelocity(k.i, k.j, k.u, 0.0);
        headExcess(k.i, k.j, 0.05);
        const Levels before = levels();
        surface_tfs(0, 1);
        for (const auto& [p, dz] : changes(before)) {
            const auto it = k.expected.find(p);
            EXPECT_NEAR(dz, it == k.expected.end() ? 0.0 : it->second * e, 1e-9) << p.first << "," << p.second;
        }
    }
}

// --- limits ----------------------------------------------------------------------

TEST_F(SurfaceTfsTest, NoCornerMovesMoreThanATenthOfItsDepth) {
    struct Case {
        double excess, bedAtCorner;  // head excess; bed level of corner (2,2) (surface at 1)
        double expected[2];          // change of corner (1,1) and of (2,2)
    } cases[] = {
        {5.0, 0.0, {0.1, 0.1}},      // E 0.5, a quarter of it 0.125: clamped at 0.1 x 1 m
        {-5.0, 0.0, {-0.1, -0.1}},
        {0.2, 0.0, {0.005, 0.005}},  // small changes pass
        {5.0, 1.2, {0.1, 0.02}},     // surface 0.2 m below the bed: a band of 0.02 m
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "excess " << k.excess << ", bed " << k.bedAtCorner);
        resetCaseState();
        build(1, 1);
        Fint(403, 1) = 1;
        zval[2][2][1] = k.bedAtCorner;
        headExcess(2, 2, k.excess);
        surface_tfs(0, 1);
        EXPECT_NEAR(z(1, 1) - 1.0, k.expected[0], 1e-12);
        EXPECT_NEAR(z(2, 2) - 1.0, k.expected[1], 1e-12);
    }
}

TEST_F(SurfaceTfsTest, SpeedAndCellLimitsOfTheChange) {
    // F 36 1 with a head excess of 4 m: E = 0.4 before the limits; top cell
    // half height 0.25 m, half length 0.5 m.
    struct Case {
        int f530;
        double f359, u, dt, excess, expected;
    } cases[] = {
        {0, 0, 1, 1, 4, 0.4},
        {1, 0, 1, 1, 4, 0.25},
        {1, 0, 1, 1, -4, -0.25},
        {2, 0, 1, 2, 4, 0.02},   // 0.5 / 1 x 0.2 / 2 = 0.05 of E
        {3, 0, 1, 2, 4, 0.01},
        {4, 0, 1, 2, 4, 0.03},
        {5, 0, 1, 2, 4, 0.025},
        {2, 0, 1, 0, 4, 0.25},   // steady: no step to scale to, only the clamp
        {2, 0, 0, 1, 4, 0.25},   // still cell likewise
        {0, 0.2, 1, 1, 4, 0.2},  // (1 - 0.2) x 0.25 x 1
        {0, 0.2, 0.1, 1, 4, 0},  // slower than the limit: no rise
        {0, 0.2, 0.1, 1, -4, -0.4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 530 " << k.f530 << ", F 359 " << k.f359 << ", u " << k.u
                                          << ", F 17 " << k.dt << ", excess " << k.excess);
        resetCaseState();
        build(1, 1);
        Fint(530) = k.f530;
        Freal(359, 1) = k.f359;
        Freal(359, 2) = 0.25;
        Freal(17) = k.dt;
        const int t = top(2, 2);
        Cxvel[t] = k.u;
        headExcess(2, 2, k.excess);
        surface_tfs(0, 1);
        EXPECT_NEAR(z(1, 1) - 1.0, 0.25 * k.expected, 1e-12);
    }
}

// --- series stage --------------------------------------------------------------

TEST_F(SurfaceTfsTest, SeriesLevelsAtTheDischargeGroups) {
    // Records at 0 s and 100 s, the time 50 s: the interpolated downstream
    // level 1.3, upstream 1.6; mean bed changes 0.1 downstream, 0.2 upstream.
    struct Case {
        int f439;
        double down, up;
    } cases[] = {
        {0, 1.3, 1.6},
        {-1, 1.3, 1.6},
        {1, 1.2 + 0.1, 1.6},
        {2, 1.2 + 0.1, 1.5 + 0.2},
        {3, 1.2 + 0.15, 1.5 + 0.15},
        {4, 1.2 + 0.3, 1.5 + 0.3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 439 " << k.f439);
        resetCaseState();
        build(4, 2);
        Fint(36) = 5;
        Fint(439) = k.f439;
        MeanBedChangeDownstream = 0.1;
        MeanBedChangeUpstream = 0.2;
        stimet = 50;
        series({0, 100}, {1.2, 1.4}, {1.5, 1.7});
        // Two outflow groups: only the first gets the downstream level.
        group(1, 1, 4, {{2, 2}, {2, 3}});
        group(2, 0, 2, {{5, 2}});
        group(3, 0, 2, {{5, 3}});
        surface_tfs(0, 1);
        EXPECT_NEAR(z(5, 1), k.down, 1e-12);
        EXPECT_NEAR(z(5, 2), k.down, 1e-12);
        EXPECT_EQ(z(5, 3), 1.0);
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(z(1, j), k.up, 1e-12) << j;
        EXPECT_EQ(z(3, 2), 1.0);
    }
}

TEST_F(SurfaceTfsTest, SeriesLevelsNotAppliedWhereNotGiven) {
    struct Case {
        const char* name;
        std::vector<double> t, down, up;
        int slide;
        bool applied;
    } cases[] = {
        {"single record", {0}, {1.3}, {1.6}, 0, true},
        {"levels of 0", {0, 100}, {0, 0}, {0, 0}, 0, false},
        {"negative levels", {0, 100}, {-1, -1}, {-1, -1}, 0, false},
        {"no series", {}, {}, {}, 0, false},
        {"slide block", {0, 100}, {1.3, 1.3}, {1.6, 1.6}, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build(4, 2);
        Fint(36) = 5;
        stimet = 50;
        series(k.t, k.down, k.up);
        if (k.t.empty()) TimeiTime = TimeiLevel = TimeiValue = nullptr;
        westEastGroups();
        BlockTable[1].slide = k.slide;
        surface_tfs(0, 1);
        EXPECT_NEAR(z(5, 2), k.applied ? 1.3 : 1.0, 1e-12);
        EXPECT_NEAR(z(1, 2), k.applied ? 1.6 : 1.0, 1e-12);
    }
}

// --- extrapolation stage -----------------------------------------------------

// A flume 12 columns long and one wide with u = 1 m/s at 1 m depth: friction
// slope 1 / 50^2 = 0.0004, a drop of 0.0004 m per grid line.
constexpr double FrictionDrop = 0.0004;
double frictionSurface(int i, int) { return 1.0 + FrictionDrop * (13 - i); }

class ExtrapolationTest : public SurfaceTfsTest {
protected:
    void flume(int nx1 = 12) {
        build(nx1, 1);
        Fint(36) = 5;
        westEastGroups();
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0;
        setLevels(frictionSurface);
    }
};

TEST_F(ExtrapolationTest, SurfaceAtTheFrictionSlopeIsKeptByEveryRule) {
    for (int f353 = 1; f353 <= 6; ++f353) {
        SCOPED_TRACE(::testing::Message() << "F 353 " << f353);
        resetCaseState();
        flume();
        Fint(353) = f353;
        const Levels before = levels();
        surface_tfs(0, 1);
        for (const auto& [p, dz] : changes(before)) EXPECT_NEAR(dz, 0.0, 1e-12) << p.first << "," << p.second;
    }
}

TEST_F(ExtrapolationTest, DisturbedBoundaryLevelsByF353) {
    struct Case {
        int f353;
        bool eastRestored, westRestored;
    } cases[] = {
        {1, true, true}, {2, false, true}, {3, false, true}, {4, false, false}, {5, false, true}, {6, false, true},
    };
    std::map<int, Levels> results;
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 353 " << k.f353);
        resetCaseState();
        flume();
        Fint(353) = k.f353;
        for (int j = 1; j <= 2; ++j) z(13, j) += 0.1, z(1, j) -= 0.1;
        surface_tfs(0, 1);
        EXPECT_NEAR(z(13, 1), frictionSurface(13, 1) + (k.eastRestored ? 0 : 0.1), 1e-12);
        EXPECT_NEAR(z(1, 1), frictionSurface(1, 1) - (k.westRestored ? 0 : 0.1), 1e-12);
        results[k.f353] = levels();
    }
    EXPECT_EQ(results[2], results[3]);
    // The pull spreads the raised outflow level over the nine lines inside it.
    EXPECT_GT(results[2].at({12, 1}), frictionSurface(12, 1) + 0.05);
    EXPECT_GT(results[2].at({4, 1}), frictionSurface(4, 1));
    EXPECT_EQ(results[2].at({3, 1}), frictionSurface(3, 1));
}

TEST_F(ExtrapolationTest, EastSideOfF353OneOnlyWithoutADownstreamLevel) {
    for (double level : {-1.0, 0.0, 1.05}) {
        SCOPED_TRACE(::testing::Message() << "downstream level " << level);
        resetCaseState();
        flume();
        Fint(353) = 1;
        series({0}, {level}, {-1});
        z(13, 1) += 0.1;
        surface_tfs(0, 1);
        const double expected = level < 0 ? frictionSurface(13, 1) : level > 0 ? level : frictionSurface(13, 1) + 0.1;
        EXPECT_NEAR(z(13, 1), expected, 1e-12);
    }
}

TEST_F(ExtrapolationTest, ThreePointSmoothingOverNineLines) {
    for (int line : {10, 11}) {
        SCOPED_TRACE(::testing::Message() << "line " << line << " raised");
        resetCaseState();
        flume();
        DischargeGroups[2].surfno = 0;  // no outflow pull from the east
        Fint(353) = 5;
        z(1 + line, 1) += 0.1;
        surface_tfs(0, 1);
        // Line 9 takes a quarter of line 10, line 10 is the last one read.
        EXPECT_NEAR(z(10, 1), frictionSurface(10, 1) + (line == 10 ? 0.025 : 0.0), 1e-12);
        EXPECT_NEAR(z(1 + line, 1), frictionSurface(1 + line, 1) + 0.1, 1e-12);
    }
}

TEST_F(ExtrapolationTest, RuleReadingBeyondTheBlockLeavesThePoint) {
    // Three columns: the inflow's four-point rule would read a fourth line.
    resetCaseState();
    flume(3);
    Fint(353) = 1;
    z(1, 1) -= 0.1;
    z(4, 1) += 0.1;
    surface_tfs(0, 1);
    EXPECT_NEAR(z(1, 1), frictionSurface(1, 1) - 0.1, 1e-12);
    EXPECT_NEAR(z(4, 1), z(3, 1) - FrictionDrop, 1e-12);  // the copy reads one line only
}

// --- limiter stage ------------------------------------------------------------------

TEST_F(SurfaceTfsTest, CrossSectionDischargeLog) {
    build(8, 1);
    Fint(36) = 5;
    Fletter(1) = 'J';
    Fint(452, 3) = 2;  // first column 3, second 9 / 2 = 4
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.5;
    Iter = 200;
    surface_tfs(0, 1);
    EXPECT_NE(log().find("Cross-continuity = 0.500000 0.500000 m3/s\n"), std::string::npos) << log();
    Iter = 201;
    surface_tfs(0, 1);
    Fint(452, 3) = 20;  // beyond the block: no line
    Iter = 300;
    surface_tfs(0, 1);
    size_t count = 0;
    for (size_t at = log().find("Cross-continuity"); at != std::string::npos; at = log().find("Cross-continuity", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

double spike(int i, int j) { return i == 3 && j == 2 ? 1.5 : 1.0; }

TEST_F(SurfaceTfsTest, EnergyLevelLimitersByF178AndF361) {
    struct Case {
        int f178, f361;
        double expected;  // level of the spike at (3, 2) after the call
    } cases[] = {
        {3, 0, 1.2},            // mean of the neighbours + 0.1 x 2 m
        {4, 0, 1.02},           // max of the neighbours + 0.01 x 2 m
        {6, 0, 1.2},            // + 0.1 x 2 m
        {7, 0, 1.4},            // + 0.2 x 2 m
        {0, 1, 1.0 + 0.05 * 2}, // the point upstream + F 361 (2nd) x 2 m
        {0, 0, 1.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 178 " << k.f178 << ", F 361 " << k.f361);
        resetCaseState();
        build(4, 3);
        Fint(36) = 5;
        Fint(178) = k.f178;
        Fint(361, 1) = k.f361;
        Freal(361, 2) = 0.05;
        setLevels(spike);
        surface_tfs(0, 1);
        EXPECT_NEAR(z(3, 2), k.expected, 1e-12);
    }
}

TEST_F(SurfaceTfsTest, BandInJOnlyOnTheFirstTwoGridLines) {
    for (int f178 : {4, 5}) {
        resetCaseState();
        build(6, 4);
        Fint(36) = 5;
        Fint(178) = f178;
        // A ridge along the flume on grid line j = 3: 1 m higher than the rest.
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j) z(i, j) = zval[i][j][nk + 1] = j == 3 ? 2.0 : 1.0;
        surface_tfs(0, 1);
        // On grid lines i 1 and 2 the ridge is cut to 0.01 x 2 m above its
        // neighbours across the flume; further on it stays.
        EXPECT_NEAR(z(1, 3), 1.02, 1e-12);
        EXPECT_NEAR(z(2, 3), 1.02, 1e-12);
        EXPECT_NEAR(z(3, 3), 2.0, 1e-12);
        EXPECT_NEAR(z(6, 3), 2.0, 1e-12);
    }
}

TEST_F(SurfaceTfsTest, EnergyLineKeepsPointsNextToSupercriticalColumns) {
    for (double froude : {0.5, 1.5}) {
        SCOPED_TRACE(::testing::Message() << "Froude " << froude);
        resetCaseState();
        build(3, 3);
        Fint(36) = 5;
        Fint(178) = 1;
        setLevels(still);
        // The surface at (3, 3) rose by 0.3 above the copy level; the top cells
        // of the still water reach 1.0 (no velocity: no friction term).
        z(3, 3) = 1.3;
        for (int b = 1; b <= NoBedCells; ++b) Bfroude[b] = froude;
        surface_tfs(0, 1);
        EXPECT_NEAR(z(3, 3), froude < 1 ? 1.3 + 1.0 - 1.0 : 1.3, 1e-12);
        // Pulled down by the rise over the copy when the energy level is below the copy.
        zval[3][3][nk + 1] = 1.2;
        z(3, 3) = 1.3;
        surface_tfs(0, 1);
        EXPECT_NEAR(z(3, 3), froude < 1 ? 1.3 + 1.0 - 1.2 : 1.3, 1e-12);
    }
}

// --- depth stage --------------------------------------------------------------------

TEST_F(SurfaceTfsTest, OutflowKeepsAMinimumDepth) {
    build(4, 2);
    Fint(36) = 5;
    westEastGroups();
    z(5, 1) = 0.01;  // below bed + 0.02
    z(5, 2) = 0.5;
    z(1, 1) = 0.01;  // an inflow point is not raised
    surface_tfs(0, 1);
    EXPECT_NEAR(z(5, 1), 0.02, 1e-12);
    EXPECT_NEAR(z(5, 2), 0.5, 1e-12);
    EXPECT_NEAR(z(1, 1), 0.01, 1e-12);
}

// --- source mode, rebuild, log -------------------------------------------------------

TEST_F(SurfaceTfsTest, SourceModeTurnsTheChangeIntoAMassSource) {
    for (int f36 : {1, 11, 12, 5}) {
        SCOPED_TRACE(::testing::Message() << "F 36 " << f36);
        resetCaseState();
        build(1, 1);
        Fint(36) = f36;
        Fint(37) = 0;  // a rebuild would be asked for, but the source mode never rebuilds
        const int t = top(2, 2), b = lowest(2, 2);
        headExcess(2, 2, 0.4);
        Fflux[Csurfb[t]] = 40;  // F 36 11: 40 kg/s flow into the top cell from below
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 10.0;
        SurfaceUpdated = 0;
        const Levels before = levels();
        surface_tfs(1, 1);
        for (const auto& [p, dz] : changes(before)) EXPECT_EQ(dz, 0.0);
        const double e = f36 == 1 ? 0.04 : f36 == 11 ? 0.04 * 2 * 0.1 : 0.0;
        EXPECT_NEAR(Surfaces[4][1][1], 0.25 * e, 1e-12);
        // 250 x the four corner changes x the bed area: the mass of the mean rise.
        const double x = 250.0 * e;
        if (f36 == 1) {
            EXPECT_NEAR(Csource[t], 10.0 - x / 2, 1e-9);
            EXPECT_NEAR(Csource[b], 10.0 - x / 2, 1e-9);
        } else if (f36 == 11) {
            EXPECT_NEAR(Csource[t], 10.0 - x, 1e-9);
            EXPECT_NEAR(Csource[b], 10.0, 1e-12);
        } else if (f36 == 12) {
            EXPECT_NEAR(Csource[b], 9.0, 1e-12);
        } else {
            EXPECT_EQ(Csource[b], 10.0);
        }
        EXPECT_EQ(SurfaceUpdated.load(), 0);
    }
}

TEST_F(SurfaceTfsTest, GridIsRebuiltUnderTheNewSurface) {
    struct Case {
        int f37, f166;
        bool rebuilt;
    } cases[] = {{0, 0, true}, {1, 1, true}, {1, 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 37 " << k.f37 << ", F 166 " << k.f166);
        resetCaseState();
        build(3, 3);
        Fint(37) = k.f37;
        Fint(166) = k.f166;
        Fint(64) = 11;
        generateGrid();
        metric();
        BedMake();
        hydrostatic();
        headExcess(3, 3, 0.4);  // E 0.04, a quarter at each corner
        SurfaceUpdated = 0;
        surface_tfs(0, 1);
        EXPECT_NEAR(z(2, 2), 1.01, 1e-12);
        EXPECT_EQ(SurfaceUpdated.load(), k.rebuilt ? 1 : 0);
        const int t = top(3, 3);
        EXPECT_NEAR(Czcenter[t] + Ckdist[t], k.rebuilt ? 1.01 : 1.0, 1e-9);
    }
}

TEST_F(SurfaceTfsTest, LogLinesAndActivity) {
    build(4, 2);
    Fint(521) = 1;
    westEastGroups();
    series({0}, {1.0}, {1.0});
    surface_tfs(0, 1);
    const std::string text = log();
    const size_t a = text.find("In surface_tfs-1\n"), b = text.find("In surface_tfs-2\n"),
                 c = text.find("In surface_tfs-3\n"), d = text.find("End surface_tfs\n");
    ASSERT_NE(a, std::string::npos) << text;
    ASSERT_NE(b, std::string::npos) << text;
    ASSERT_NE(c, std::string::npos) << text;
    ASSERT_NE(d, std::string::npos) << text;
    EXPECT_TRUE(a < b && b < c && c < d);
    EXPECT_EQ(ActivityText.get(), " Surface_tfs ");
}

TEST_F(SurfaceTfsTest, UnopenableLogEndsTheRun) {
    build(1, 1);
    Fint(521) = 1;
    EXPECT_EXIT(
        {
            std::remove("ravavu");
            mkdir("ravavu", 0700);
            surface_tfs(0, 1);
        },
        ::testing::ExitedWithCode(exitStatus(-3)), "");
}

// --- slides -----------------------------------------------------------------------------

TEST_F(SurfaceTfsTest, SlideMeanNeedsASlideBlock) {
    build(1, 1);
    BVal[0] = 4;
    EXPECT_EXIT(slideMeanLevelChange(), ::testing::ExitedWithCode(exitStatus(-99)), "");
}

TEST_F(SurfaceTfsTest, SlideMeanLevelChangePerSlide) {
    build(2, 1);
    BlockTable[1].slide = 1;
    Freal(17) = 1.0;
    // Both columns in slide 7; each top cell takes in 10 kg/s from below
    // without losing it: the surface would rise by 0.01 m.
    for (int i = 2; i <= 3; ++i) {
        const int t = top(i, 2);
        Bslideflag[Cbedcell[t]] = 7;
        Fflux[Csurfb[t]] = 10;
    }
    BVal[0] = 5, BVal[1] = 7;
    BslideArea[0] = 0, BslideArea[1] = 2;
    slideMeanLevelChange();
    EXPECT_EQ(SlideLevelChange[0], 0.0);  // a slide without columns
    EXPECT_NEAR(SlideLevelChange[1], (0.01 + 0.01) / 2, 1e-12);
    EXPECT_EQ(SlideLevelChange[2], 0.0);
}

TEST_F(SurfaceTfsTest, SlideBodySurfaceBecomesTheBedOfTheWaterBlock) {
    SlideGridShape shape;
    buildSlideBlockGrid(shape);
    ASSERT_GE(NoBlocks, 2);
    ASSERT_GT(BlockTable[2].slide, 0);
    ASSERT_GE(NoSurfaceLayers, 7);
    Fint(236, 1) = 2;
    Fint(36) = 17;
    Fint(37) = 1;
    Freal(17) = 1.0;
    Freal(175) = 0.1;
    Fint(179, 1) = 0;
    Fint(403, 1) = 0;
    Freal(58, 6) = 1.0;
    const BlockRecord& r2 = BlockTable[2];
    const int dj = r2.jend - BlockTable[1].jend;
    // One slide column takes in 10 kg/s from below: its corners rise.
    const int i = r2.istart, j = r2.jstart;
    int t = static_cast<int>(zval[i][j][0]);
    ASSERT_GT(t, 0);
    while (Ccellt[t] > 0) t = Ccellt[t];
    Fflux[Csurfb[t]] = 10;
    const double before = zval[i][j][nk];
    surface_tfs(0, 2);
    const double rise = zval[i][j][nk] - before;
    EXPECT_GT(rise, 0.0);
    EXPECT_NEAR(Surfaces[6][i][j], rise, 1e-12);
    EXPECT_NEAR(Surfaces[6][i][j - dj], rise, 1e-12);
    for (int pi = r2.istart - 1; pi <= r2.iend; ++pi)
        for (int pj = r2.jstart - 1; pj <= r2.jend; ++pj)
            EXPECT_EQ(zval[pi][pj - dj][1], zval[pi][pj][nk]) << pi << "," << pj;
}

}  // namespace

}  // namespace surface_tfs_test
}  // namespace
