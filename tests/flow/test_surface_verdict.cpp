// The verdict of a run whose water surface moves, on the box grid with the
// surface moved by hand: the run may converge only when the last updates,
// made on the converged flow, are falling and what they leave to go (the
// last move times r / (1 - r)) is below the tolerance, the case is as it was
// at the last update (levels and plan positions of the grid points), and,
// for the methods built on the top-cell pressures, every wet grid point lies
// within the tolerance of the level the flow's pressure asks for.
#include "core/flow/surface_verdict.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {
namespace surface_verdict_test {

namespace {

constexpr double ConvergedFlow = 1e-4;  // a residual below the monitor's 0.001
constexpr double Millimetre = 0.001;

class SurfaceVerdictRule : public CaseFolderTest {
protected:
    // 4 x 3 columns of two cells, 1 m deep: the tolerance is 1 mm. The
    // reference column is (5, 3), the last one; every pressure 0.
    void build(int f36) {
        buildBoxGrid(BoxGridShape{});
        for (int b = 1; b <= NoBlocks; ++b) G26Flag[b] = 1;
        Fint(36) = f36;
        Gint(6, 1) = 1;
        Greal(6, 4) = 0.3;
        iPres = 5;
        jPres = 3;
        GlobZRef = 1.0;
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = 0;
        startSurfaceWatch();
    }
    void TearDown() override {
        endSurfaceWatch();
        CaseFolderTest::TearDown();
    }

    // An update that raises every grid point of the block by `move` metres.
    static void update(double move, double flowResidual = ConvergedFlow) {
        watchedSurfaceUpdate(flowResidual, [move] {
            const BlockRecord& r = BlockTable[1];
            for (int i = r.istart - 1; i <= r.iend; ++i)
                for (int j = r.jstart - 1; j <= r.jend; ++j) zval[i][j][nk] = zval[i][j][nk + 1] += move;
        });
        GlobZRef += move;  // the reference moves with it: the pressures still ask for the surface
    }
    static bool allows() {
        LogScope log;
        return surfaceAllowsConvergence(log);
    }
    static std::string notSettledLine() {
        char text[1400] = "";
        EXPECT_TRUE(surfaceNotSettledLine(500, ConvergedFlow, 5, text, sizeof text));
        return text;
    }
};

struct MovesCase {
    const char* name;
    std::vector<double> moves;  // mm, in the order made
    bool lastOnConvergedFlow;
    bool settled;
    const char* line;  // part of the not-converged line
};

void PrintTo(const MovesCase& c, std::ostream* os) { *os << c.name; }

class SurfaceVerdictMoves : public SurfaceVerdictRule, public ::testing::WithParamInterface<MovesCase> {};

}  // namespace

// F 36 50 (the level change) follows no pressure: the moves alone decide.
TEST_P(SurfaceVerdictMoves, FallingMovesThatLeaveLessThanTheTolerance) {
    const MovesCase& c = GetParam();
    build(50);
    for (std::size_t k = 0; k < c.moves.size(); ++k) {
        const bool last = k + 1 == c.moves.size();
        update(c.moves[k] * Millimetre, last && !c.lastOnConvergedFlow ? 0.5 : ConvergedFlow);
    }
    EXPECT_EQ(allows(), c.settled) << log();
    if (!c.settled) {
        const std::string line = notSettledLine();
        EXPECT_TRUE(contains(line, c.line)) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, SurfaceVerdictMoves,
    ::testing::Values(
        MovesCase{"HalvingMovesLeaveTheLastMoveToGo", {4, 2, 1, 0.5}, true, true, ""},
        MovesCase{"ThreeHalvingMovesAreEnough", {2, 1, 0.5}, true, true, ""},
        // The last move is below the tolerance, but at 0.9 per update the
        // moves still to come add up to 7.2 mm: 19 more updates bring them
        // below 1 mm, and the line says so.
        MovesCase{"SlowlyFallingMovesLeaveMoreThanTheTolerance",
                  {1.0, 0.9, 0.81},
                  true,
                  false,
                  "which leaves about 0.007290 m to go at the ratio 0.900 of its last moves, more than 0.00100 m; at "
                  "that ratio the moves leave less than that after about 19 more updates"},
        MovesCase{"GrowingMovesDoNotSettle", {0.1, 0.15, 0.2}, true, false, "does not settle: its last updates moved it by "},
        // The larger of the last two ratios counts: a fall after a rise.
        MovesCase{"AFallAfterARiseDoesNotSettle", {0.1, 0.4, 0.05}, true, false, "does not settle"},
        // The first move of a run is often much the largest: one ratio is not enough.
        MovesCase{"TwoUpdatesShowNoFall",
                  {60, 0.5},
                  true,
                  false,
                  "one of 2 in the run; three show whether the moves fall; give K 1 more iterations"},
        MovesCase{"ASurfaceThatHasStoppedIsSettled", {0.3, 0.00005}, true, true, ""},
        MovesCase{"TheLastUpdateBeforeTheFlowConverged",
                  {4, 2, 1, 0.5},
                  false,
                  false,
                  "was not updated after the flow converged; give K 1 more iterations"}),
    [](const ::testing::TestParamInfo<MovesCase>& p) { return std::string(p.param.name); });

// The run's limit can fall on an update (K 1 5000 200 updates at iteration
// 5000): the surface has settled, but the flow has no iterations left to
// converge under it. The line says so and what to change, not that the
// surface was never updated on the converged flow.
TEST_F(SurfaceVerdictRule, ASettledSurfaceTheRunEndedOnAsksForMoreIterations) {
    build(50);
    for (double move : {4.0, 2.0, 1.0, 0.5}) update(move * Millimetre, ConvergedFlow);
    const std::string line = notSettledLine();
    EXPECT_TRUE(contains(line, "has settled at its last update (iteration ")) << line;
    EXPECT_TRUE(contains(line, "on the converged flow: it moved by 0.000500 m, within the tolerance")) << line;
    EXPECT_TRUE(contains(line, "the flow had not converged again under it when the run ended; give K 1 more "
                               "iterations"))
        << line;
    EXPECT_FALSE(contains(line, "was not updated after the flow converged")) << line;
}

// The largest move speaks for the point that moves most. A point far from it
// (the inlet of a reach whose reference cell lies at the outlet) can answer
// late: it turns back, or falls more slowly, while the largest move halves.
// Each such point is judged by its own moves once one of its last two
// reaches a twentieth of the tolerance.
struct LatePointCase {
    const char* name;
    std::vector<double> late;  // mm, the late point's signed moves; every other point halves 4, 2, 1, 0.5
    bool settled;
    const char* line;
};

void PrintTo(const LatePointCase& c, std::ostream* os) { *os << c.name; }

class SurfaceVerdictLatePoint : public SurfaceVerdictRule, public ::testing::WithParamInterface<LatePointCase> {};

TEST_P(SurfaceVerdictLatePoint, APointThatStillMovesIsJudgedByItsOwnMoves) {
    const LatePointCase& c = GetParam();
    build(50);
    const BlockRecord& r = BlockTable[1];
    const int lateI = r.istart, lateJ = r.jstart;
    const double everyOther[] = {4, 2, 1, 0.5};
    for (std::size_t k = 0; k < 4; ++k) {
        const double move = everyOther[k] * Millimetre, late = c.late[k] * Millimetre;
        watchedSurfaceUpdate(ConvergedFlow, [&] {
            for (int i = r.istart - 1; i <= r.iend; ++i)
                for (int j = r.jstart - 1; j <= r.jend; ++j)
                    zval[i][j][nk] = zval[i][j][nk + 1] += i == lateI && j == lateJ ? late : move;
        });
        GlobZRef += move;
    }
    EXPECT_EQ(allows(), c.settled) << log();
    if (!c.settled) {
        const std::string line = notSettledLine();
        char point[40];
        std::snprintf(point, sizeof point, "grid point (%d, %d)", lateI, lateJ);
        EXPECT_TRUE(contains(line, point)) << line;
        EXPECT_TRUE(contains(line, c.line)) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, SurfaceVerdictLatePoint,
    ::testing::Values(
        LatePointCase{"FallingWithTheRestSettles", {4, 2, 1, 0.5}, true, ""},
        LatePointCase{"TurningBackDoesNotSettle", {1, 0.5, 0.1, -0.11}, false, "by +0.000100 m, then -0.000110 m"},
        LatePointCase{"AnsweringLateDoesNotSettle", {0, 0.05, 0.1, 0.2}, false, "does not settle at"},
        // 0.3 mm at 0.9 a move leaves 2.4 mm to go where the largest move
        // leaves 0.5 mm.
        LatePointCase{"FallingSlowlyLeavesMoreThanTheTolerance",
                      {0.412, 0.370, 0.333, 0.300},
                      false,
                      "at the ratio 0.901 of its own last moves"},
        // A point that moved by more than a twentieth of the tolerance and
        // then turned back by less has not shown where it goes: the inlet of
        // a flume turned back by 0.047 mm after 0.285 mm and then fell by
        // 1.2 mm more.
        LatePointCase{"TurningBackBySoLittleDoesNotSettle",
                      {1, 0.6, 0.285, -0.047},
                      false,
                      "by +0.000285 m, then -0.000047 m"},
        // Below a twentieth of the tolerance a point's own ratio is noise.
        LatePointCase{"ATinyTurnIsNoise", {0.1, 0.05, 0.03, -0.04}, true, ""}),
    [](const ::testing::TestParamInfo<LatePointCase>& p) { return std::string(p.param.name); });

// What the tolerance bounds is in the log: the distance of every wet grid
// point from where the updates are going.
TEST_F(SurfaceVerdictRule, TheLogSaysWhatTheToleranceBounds) {
    build(50);
    EXPECT_TRUE(contains(log(), "Surface tolerance 0.00100 m (F 36 50): the run converges only when the updates of "
                                "the water surface, the last made on the converged flow, are falling and leave every "
                                "wet grid point less than that from where they are going"))
        << log();
}

// A settled surface stays verified until the case changes: a grid point
// moved in plan (the grid editor) or in level asks for new updates.
TEST_F(SurfaceVerdictRule, AnEditInPlanOrLevelAsksForNewUpdates) {
    for (const bool plan : {true, false}) {
        SCOPED_TRACE(plan ? "plan" : "level");
        resetCaseState();
        build(50);
        for (const double move : {4.0, 2.0, 1.0, 0.5}) update(move * Millimetre);
        ASSERT_TRUE(allows()) << log();
        EXPECT_TRUE(allows()) << "still the verified case";
        if (plan) Ygrid[3][2] += 0.2;
        else zval[3][2][nk] += 0.0001;
        EXPECT_FALSE(allows());
        EXPECT_TRUE(contains(notSettledLine(), "was updated before the case changed")) << notSettledLine();
    }
}

// The pressure rule's surface is where the pressures ask it to be. A
// surface the updates leave where it started (no move at all) while the
// top cells of the inflow columns ask for 0.1 m more does not converge, and
// the line names the gap and where it is.
TEST_F(SurfaceVerdictRule, ASurfaceLeftWhereThePressureDoesNotWantItIsNotSettled) {
    struct Method {
        int f36, f323;
        const char* name;
    };
    // The uniform shift and the backwater profile hold the reference and
    // shape the surface by other rules: held to the same levels.
    for (const Method& m : {Method{0, 0, "F 36 0 with G 6"}, Method{0, 1, "F 36 0 with G 6 with F 323 1"},
                            Method{9, 0, "F 36 9"}, Method{9, 1, "F 36 9 with F 323 1"}, Method{3, 0, "F 36 3"},
                            Method{3, 1, "F 36 3 with F 323 1"}, Method{30, 0, "F 36 30"}}) {
        SCOPED_TRACE(m.name);
        resetCaseState();
        Fint(323) = m.f323;
        build(m.f36);
        update(0);
        update(0);
        ASSERT_TRUE(allows()) << "the pressures ask for the surface as it is\n" << log();
        const BlockRecord& r = BlockTable[1];
        for (int j = r.jstart; j <= r.jend; ++j) {
            int c = static_cast<int>(zval[r.istart][j][0]);
            while (Ccellt[c] > 0) c = Ccellt[c];
            Cpres[c] = 981.0;  // 0.1 m of water
        }
        update(0);
        EXPECT_FALSE(allows());
        const std::string line = notSettledLine();
        EXPECT_TRUE(contains(line, std::string("but the water surface (") + m.name + ") stands 0.1")) << line;
        EXPECT_TRUE(contains(line, " from the level the flow's pressure asks for at grid point (1, ")) << line;
        EXPECT_TRUE(contains(line, "more than 0.00100 m; its last update (iteration ")) << line;
    }
}

// The pressure rule under its own limits is held to the same levels: a
// limit that keeps a grid point from the level the pressures ask for (the
// F 148 slope band, the F 132 depth floor) gives no converged run, and the
// line names the data set that holds it; a limit that holds nothing lets the
// run converge as without it, and the line says it holds nothing.
TEST_F(SurfaceVerdictRule, ThePressureRuleUnderItsLimitsIsHeldToTheLevelsAndNamesTheLimit) {
    const struct {
        const char* name;
        double f148, f132;
        double rise;   // m of water the inflow columns' top cells ask for
        double speed;  // m/s of every cell
        const char* said;
    } cases[] = {
        {"a slope band narrower than the rise", 0.001, 0, 0.1, 0,
         "; F 148 0.001, the largest surface slope the pressure rule allows, holds that grid point from the level "
         "(1.100000 m), so the surface settles short of it (raise F 148 or remove it to let the surface settle "
         "there)"},
        {"a slope band wider than the rise", 0.5, 0, 0.1, 0,
         "; the pressure rule's limit F 148 0.5 (the largest surface slope) does not hold that grid point"},
        {"a depth floor above a lower level", 0, 0.6, -0.1, 4.0,
         "; F 132 0.6, the depth floor of that Froude number, holds that grid point above the level (0.900000 m), "
         "so the surface settles short of it (lower F 132 or remove it to let the surface settle there)"},
        {"a depth floor below the level", 0, 0.9, -0.1, 0.5,
         "; the pressure rule's limit F 132 0.9 (the depth floor of that Froude number) does not hold that grid "
         "point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(0);
        Freal(148) = c.f148;
        Freal(132) = c.f132;
        endSurfaceWatch();
        startSurfaceWatch();
        EXPECT_TRUE(contains(log(), "and every wet grid point lies within that of the level the flow's pressure "
                                    "asks for"))
            << log();
        for (int cell = 1; cell <= NoCells; ++cell) Cxvel[cell] = c.speed;
        update(0);
        update(0);
        ASSERT_TRUE(allows()) << "the pressures ask for the surface as it is\n" << log();
        const BlockRecord& r = BlockTable[1];
        for (int j = r.jstart; j <= r.jend; ++j) {
            int cell = static_cast<int>(zval[r.istart][j][0]);
            while (Ccellt[cell] > 0) cell = Ccellt[cell];
            Cpres[cell] = 9810.0 * c.rise;
        }
        update(0);
        EXPECT_FALSE(allows());
        const std::string line = notSettledLine();
        EXPECT_TRUE(contains(line, "but the water surface (F 36 0 with G 6) stands 0.")) << line;
        EXPECT_TRUE(contains(line, c.said)) << line;
    }
}

// A run held by the same cause at every update (the slope band of F 148 at
// 128 updates of a 20,000 iteration run, 600 characters each time) says the
// wait and its cause once and counts it since, as the move of an update
// that moved the surface by what the one said before did; the counts come
// in one line before the verdict. Another cause is said when it comes.
TEST_F(SurfaceVerdictRule, AWaitForTheSameCauseIsSaidOnceThenCounted) {
    build(0);
    Freal(148) = 0.001;
    Kint(1, 1) = 20000;  // updates every 100 iterations
    Kint(1, 2) = 100;
    const BlockRecord& r = BlockTable[1];
    for (int j = r.jstart; j <= r.jend; ++j) {
        int cell = static_cast<int>(zval[r.istart][j][0]);
        while (Ccellt[cell] > 0) cell = Ccellt[cell];
        Cpres[cell] = 9810.0 * 0.1;
    }
    const std::string wait = "Flow converged at iteration ";
    const std::string held = "F 148 0.001, the largest surface slope the pressure rule allows, holds that grid point";
    for (int k = 1; k <= 5; ++k) {
        Iter = 100 * k;
        update(0);
        Iter = 100 * k + 1;
        EXPECT_FALSE(allows());
    }
    EXPECT_EQ(occurrences(log(), wait), 1) << log();
    EXPECT_EQ(occurrences(log(), held), 1) << log();
    EXPECT_EQ(occurrences(log(), "Surface update at iteration "), 1) << log();
    // The band no longer holds the point: another cause, said.
    Freal(148) = 0.5;
    Iter = 600;
    update(0);
    Iter = 601;
    EXPECT_FALSE(allows());
    EXPECT_EQ(occurrences(log(), wait), 2) << log();
    EXPECT_TRUE(contains(log(), "the pressure rule's limit F 148 0.5 (the largest surface slope) does not hold")) << log();
    logRepeatedSurfaceLines();
    EXPECT_TRUE(contains(log(), "The flow converged and waited for the next update of the water surface, for the "
                                "reason said at iteration 101, 4 more times, the last at iteration 501; 5 more "
                                "updates on the converged flow moved the surface by 0.000000 m again, the last at "
                                "iteration 600 (said once above, then counted)\n"))
        << log();
    Iter = 0;
}

// A grid whose columns gain a layer at one rebuild and lose it at the next
// (a surface at a boundary between two layer counts) cannot settle: when
// that happened at three of the last eight updates the not-converged line
// names the columns, the depth the layers are counted from and the F 209
// that fixes it, whatever else holds the run. A column that gains a layer
// and keeps it is no flip, and flips that stopped eight updates before the
// end are not named. Nothing is said during the run (flips on the way to a
// surface that settles are no fault).
TEST_F(SurfaceVerdictRule, ALayerCountThatFlipsWithTheUpdatesIsNamedWithF209) {
    const struct {
        const char* name;
        std::vector<int> layers;  // the layers of columns (3, 2) and (3, 3) after each update
        double f209;
        bool named;
        const char* said;
    } cases[] = {
        {"a layer gained and lost at every update", {1, 2, 1, 2, 1, 2}, 0, true,
         "2 columns in all (i 3 to 3, j 2 to 3; the grids of those updates: "},
        {"a layer lost once and kept", {2, 1, 1, 1, 1, 1}, 0, false, ""},
        {"two flips, then still", {1, 2, 1, 1, 1, 1, 1, 1}, 0, false, ""},
        {"three flips between still updates", {1, 2, 2, 1, 2, 2, 2, 2}, 0, true, "at 3 of the last 8 updates"},
        {"three flips, then eight still updates", {1, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 0, false, ""},
        {"a layer held three updates and taken back, three times", {1, 1, 1, 2, 2, 2, 1, 1, 1, 2}, 0, true,
         "at 3 of the last 8 updates"},
        {"flips under an F 209 above the surface's depth", {1, 2, 1, 2, 1, 2}, 1.5, true,
         "The layers are counted from F 209 1.5, not from the surface's own largest depth, 1.0000 m: F 209 1.000 "
         "counts them from that depth"},
        {"flips under an F 209 at the surface's depth", {1, 2, 1, 2, 1, 2}, 1.0, true,
         "The layers are counted from F 209 1, the surface's own largest depth (1.0000 m): the surface itself moves "
         "those columns across a boundary between two layer counts at its updates (the last moved it by 0.000000 m), "
         "which no F 209 keeps them from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("ravavu");
        resetCaseState();
        build(50);
        Freal(209) = c.f209;
        MaxDepth = 1.25;
        const int bottoms[2] = {static_cast<int>(zval[3][2][0]), static_cast<int>(zval[3][3][0])};
        const int tops[2] = {Ccellt[bottoms[0]], Ccellt[bottoms[1]]};
        for (const int layers : c.layers) {
            // One layer: the column's top cell cut off its chain.
            watchedSurfaceUpdate(0.5, [&] {
                for (int k = 0; k < 2; ++k) Ccellt[bottoms[k]] = layers == 1 ? 0 : tops[k];
            });
        }
        for (int k = 0; k < 2; ++k) Ccellt[bottoms[k]] = tops[k];
        char text[1400] = "";
        const bool line = surfaceNotSettledLine(1000, 0.5, 6, text, sizeof text);
        const std::string said = log();
        EXPECT_EQ(contains(text, "the layer count of the grid changes back and forth with the updates"), c.named)
            << text;
        EXPECT_FALSE(contains(said, "the layer count of the grid changes back and forth")) << said;
        if (!c.named) continue;
        EXPECT_TRUE(line);
        EXPECT_TRUE(contains(text, "Solution not converged after 1000 iterations (largest residual 5.000000e-01 for "
                                   "equation 6): "))
            << text;
        EXPECT_TRUE(contains(text, c.said)) << text;
        if (c.f209 <= 0) {
            EXPECT_TRUE(contains(text, "The layers are counted from 1.2500 m, the largest water depth the run's grids "
                                       "have had (the start and the first updates count), not from the surface's own "
                                       "largest depth, 1.0000 m: F 209 1.000 counts them from that depth at every "
                                       "rebuild"))
                << text;
        }
        // With the flow converged, what keeps the surface from settling
        // comes first and the flip after it.
        char converged[1400] = "";
        ASSERT_TRUE(surfaceNotSettledLine(1000, ConvergedFlow, 6, converged, sizeof converged));
        EXPECT_TRUE(contains(converged, "iterations: the flow converged (largest residual 1.000000e-04), but the "
                                        "water surface (F 36 50) was not updated after the flow converged; give K 1 more "
                                        "iterations, so that an update finds the flow converged. Besides, "
                                        "the layer count of the grid changes back and forth"))
            << converged;
    }
}

// A watched run that made no update says why after the flow's own line: the
// run ended before the first update, or every update waited for a flow
// below its limit (G 6 fifth value for the pressure rule, F 224 for the
// scheduled methods) that the flow never reached.
TEST_F(SurfaceVerdictRule, ARunWithoutAnUpdateSaysWhatTheUpdatesWaitedFor) {
    const struct {
        const char* name;
        int f36, iterations;
        const char* said;
    } cases[] = {
        {"the pressure rule, the flow above G 6's limit", 0, 500,
         "The water surface (F 36 0 with G 6) was not updated in the run: each update (every 100 iterations) waits "
         "for the flow's largest residual below G 6 fifth value 0.5, and the flow never got there; the flow must "
         "converge that far before the surface can move"},
        {"a level equation, the flow above F 224", 9, 500,
         "The water surface (F 36 9) was not updated in the run: each update (every 10 iterations) waits for the "
         "flow's largest residual below F 224 100"},
        {"the run shorter than the interval", 0, 50,
         "The water surface (F 36 0 with G 6) was not updated in the run: it ended at iteration 50, before the first "
         "update (every 100 iterations, K 1 (2nd)); give K 1 more iterations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(c.f36);
        Kint(1, 2) = 100;
        Greal(6, 5) = 0.5;
        Iter = c.iterations;
        char text[1400] = "";
        ASSERT_TRUE(surfaceGapLine(text, sizeof text));
        EXPECT_TRUE(contains(text, c.said)) << text;
    }
}

// A run whose flow never converges between two surface updates ends naming
// the interval when the updates went on to the end and the surface had all
// but stopped; otherwise the line is the residual's.
TEST_F(SurfaceVerdictRule, AFlowThatCannotSettleBetweenUpdatesNamesTheInterval) {
    struct IntervalCase {
        const char* name;
        std::vector<int> at;  // iterations of the updates
        double lastMove;      // mm
        bool lastOnConvergedFlow;
        int end;  // the run's last iteration
        bool named;
    };
    const IntervalCase cases[] = {
        {"every 10 iterations to the end", {970, 980, 990, 1000}, 0.005, false, 1000, true},
        {"the last move above the tolerance", {970, 980, 990, 1000}, 3, false, 1000, false},
        {"an update on the converged flow", {970, 980, 990, 1000}, 0.005, true, 1000, false},
        {"the updates stopped long before the end", {970, 980, 990, 1000}, 0.005, false, 1500, false},
        {"no regular interval", {960, 970, 980, 1000}, 0.005, false, 1000, false},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(0);
        for (std::size_t k = 0; k < c.at.size(); ++k) {
            Iter = c.at[k];
            const bool last = k + 1 == c.at.size();
            update((last ? c.lastMove : 0.01) * Millimetre, last && c.lastOnConvergedFlow ? ConvergedFlow : 0.02);
        }
        char text[1400] = "";
        const bool line = surfaceNotSettledLine(c.end, 0.02, 6, text, sizeof text);
        EXPECT_EQ(line, c.named) << text;
        if (c.named) {
            EXPECT_EQ(std::string(text),
                      "Solution not converged after 1000 iterations: the water surface (F 36 0 with G 6) was updated "
                      "every 10 iterations (K 1 (2nd)) to the end, and the flow did not converge between two updates "
                      "(largest residual 2.000000e-02 for equation 6) while the last update (iteration 1000) moved "
                      "the surface by 0.000005 m, less than the tolerance 0.00100 m; it stands 0.000000 m from the "
                      "level the pressure of the flow as it ended asks for at grid point (1, 1) (the move the pressure "
                      "of this flow asks of that point, not its distance from the settled surface). A longer interval "
                      "gives the flow the iterations to converge");
        }
    }
}

// A flow converged on a surface that waits for its next update, when that
// update lies past the run's last iteration (K 1 1st), has nothing left to
// wait for: the log says so in place of the wait and the driver ends the run
// after the iteration, instead of iterating on the converged flow to K 1 (a
// fuzzed control with G 6 1 and the K 1 defaults, 40000 50000, waited from
// iteration 291 on for an update at 50000). An update due before the end or
// in this very iteration (the drivers update after the convergence test), a
// method that moves the surface at every outer iteration, a later iteration
// whose flow did not wait, and an update made since the wait keep it going.
TEST_F(SurfaceVerdictRule, AConvergedFlowWaitingForAnUpdatePastTheRunsEndEndsTheRun) {
    enum class Then { Ask, AskInTheNextIteration, UpdateAndAsk };
    const struct {
        const char* name;
        int f36, k1, interval, iter;  // interval: K 1 2nd for F 36 0, else F 105
        SurfaceSchedule schedule;
        Then then;
        bool endsRun;
        const char* said;  // the line, or empty: no end said
    } cases[] = {
        {"the pressure rule, its first update past K 1", 0, 300, 1000, 90, SurfaceSchedule::MainLoop, Then::Ask, true,
         "Flow converged at iteration 90, but the next update of the water surface (every 1000 iterations, K 1 "
         "(2nd)) would come at iteration 1000, after the last of the run (K 1 300): the run ends here"},
        {"the K 1 defaults", 0, 40000, 50000, 291, SurfaceSchedule::NewDriver, Then::Ask, true,
         "would come at iteration 50000, after the last of the run (K 1 40000)"},
        {"the pressure rule, no update left before K 1", 0, 350, 100, 310, SurfaceSchedule::FastDriver, Then::Ask,
         true, "would come at iteration 400, after the last of the run (K 1 350)"},
        {"a level equation past K 1", 9, 300, 500, 120, SurfaceSchedule::MainLoop, Then::Ask, true,
         "(every 500 iterations, F 105) would come at iteration 500"},
        {"the pressure rule, an update at K 1", 0, 300, 100, 250, SurfaceSchedule::MainLoop, Then::Ask, false, ""},
        {"the pressure rule, an update in this iteration", 0, 350, 100, 300, SurfaceSchedule::MainLoop, Then::Ask,
         false, ""},
        {"a level equation under the fast driver (every iteration)", 9, 300, 500, 120, SurfaceSchedule::FastDriver,
         Then::Ask, false, ""},
        {"the top-cell levels (every iteration)", 1, 300, 1000, 90, SurfaceSchedule::MainLoop, Then::Ask, false, ""},
        {"a later iteration without the wait", 0, 300, 1000, 90, SurfaceSchedule::MainLoop,
         Then::AskInTheNextIteration, false, nullptr},
        {"an update made since the wait", 0, 300, 1000, 90, SurfaceSchedule::MainLoop, Then::UpdateAndAsk, false,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(c.f36);
        if (c.schedule != SurfaceSchedule::MainLoop) startSurfaceWatch(c.schedule);
        Kint(1, 1) = c.k1;
        if (c.f36 == 0) Kint(1, 2) = c.interval;
        else Fint(105) = c.interval;
        Iter = c.iter;
        const std::size_t logBefore = log().size();  // the log goes on from case to case
        EXPECT_FALSE(allows()) << "no update yet: the converged flow waits";
        if (c.then == Then::AskInTheNextIteration) Iter = c.iter + 1;
        if (c.then == Then::UpdateAndAsk) update(5 * Millimetre);
        EXPECT_EQ(surfaceWaitsInVain(), c.endsRun) << log();
        if (!c.said) continue;
        const std::string said = log().substr(logBefore);
        if (c.said[0]) EXPECT_TRUE(contains(said, c.said)) << said;
        else EXPECT_FALSE(contains(said, "the run ends here")) << said;
    }
}

}  // namespace surface_verdict_test
}  // namespace
