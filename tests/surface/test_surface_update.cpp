// The surface update: its frame (texts, pause points, time log, halts), the
// weir factors, the group surface pressure, the uniform shift and the common
// level update, on a box of two-cell columns 1 m deep with the reference
// column (4, 3). Block 1 has the columns i 2..5, j 2..5 and the grid points
// i 1..5, j 1..5; every level starts at 1.0 m over a bed at 0.
#include "core/flow/discharge_groups.h"
#include "core/linsolve/level_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f3.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/alldata.h"
#include "core/surface/column_hydraulics.h"
#include "core/surface/reference_level.h"
#include "core/surface/surface_log.h"
#include "core/surface/surface_update.h"
#include "core/surface/weir_factors.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

namespace {
namespace surface_update_test {

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

class SurfaceTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetSurfaceLog();
        resetSurfaceNotes();
        WeirSlopeFactor = 1.0;
    }

    // One block of 4 x 4 columns, or a second block of nx2 columns after it.
    void build(int nx2 = 0) {
        spec.nx1 = 4;
        spec.nx2 = nx2;
        spec.ny = 4;
        Freal(17) = 10;  // transient: the time-series arrays exist
        buildBoxGrid(spec);
        G26Flag[1] = G26Flag[2] = 1;
        Fint(37) = 1;  // the grid is not rebuilt under the new levels
        iPres = 4;
        jPres = 3;
        GlobZRef = 1.0;
        stimet = 12.5;
        Iter = 5;
    }

    int bottom(int i, int j) const { return boxCell(spec, i - 2, j - 2, 0); }
    int top(int i, int j) const { return boxCell(spec, i - 2, j - 2, spec.nz - 1); }
    bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }

    void allLevels(double z) {
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) zval[i][j][nk] = zval[i][j][nk + 1] = z;
    }
    void allSolved(double v) {
        for (int c = 0; c <= NoCells; ++c) Cf[c] = v;
    }
    // The backwater profile that F 477 runs first gives the drop `drop`: only
    // the step of the downstream cell row counts (the other rows are given no
    // length), over a flat section 4 m wide and 1 m deep (R = 1) carrying
    // 1 m3/s with Strickler 50.
    void holdBackwaterDrop(double drop) {
        GroupDischarge[1] = 0;
        Wreal(1, 1) = 50;
        Wreal(1, 2) = 1.0;
        const double slope = (1.0 / 4) * (1.0 / 4) / (50.0 * 50.0);
        Cidist[bottom(4, 3)] = drop / (2 * slope);
        Cidist[bottom(3, 3)] = Cidist[bottom(2, 3)] = 0;
    }
    // The F 36 3 reference level from a one-level time series.
    void referenceSeries(double level) {
        NoTimeiSteps = 2;
        TimeiTime[0] = 0;
        TimeiTime[1] = 100;
        TimeiLevel[0] = TimeiLevel[1] = level;
    }
};

// --- frame of the update -------------------------------------------------------

// surface() on a computation thread; the caller watches it and releases it.
class SurfaceRun {
public:
    SurfaceRun()
        : thread_([this] {
              ComputationThreadMark mark;
              surface();
              done_ = true;
          }) {}
    ~SurfaceRun() {
        PauseFlag = 0;
        thread_.join();
    }
    bool done() const { return done_; }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST_F(SurfaceTest, PausePointsHoldWithTheirTexts) {
    build();
    Fint(36) = 3;
    Fint(521) = 1;
    struct Case {
        int point;
        const char* text;
        bool endLogged;  // "End surface" written before the point
    };
    const Case cases[] = {
        {311, "Start surface(), PauseFlag == 311", false},
        {303, "End surface, PauseFlag = 303", false},
        {304, "End surface, PauseFlag = 304", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.point);
        std::remove("ravavu");
        PauseFlag = k.point;
        SurfaceRun run;
        ASSERT_TRUE(eventually([&] { return computationHeld() && StatusText.equals(k.text); }));
        EXPECT_FALSE(run.done());
        EXPECT_TRUE(logHas("Start surface\n"));
        EXPECT_EQ(logHas("End surface\n"), k.endLogged);
        if (k.point == 311) {
            EXPECT_TRUE(ActivityText.equals(" Surface "));
        }
    }
    PauseFlag = 0;
    std::remove("ravavu");
    Fint(521) = 0;
    surface();
    EXPECT_FALSE(logHas("Start surface"));
    EXPECT_FALSE(logHas("End surface"));
}

TEST_F(SurfaceTest, WeirSlopeBelowItsLimitChangesNothing) {
    build();
    Fint(36) = 3;
    Fint(521) = 1;
    Fint(477) = 1;
    referenceSeries(1.5);       // the shift that would follow
    holdBackwaterDrop(0.0);     // r = 0, below F 479
    for (int point : {303, 304}) {
        SCOPED_TRACE(point);
        PauseFlag = point;
        {
            SurfaceRun run;
            EXPECT_TRUE(eventually([&] { return run.done() || computationHeld(); }));
            EXPECT_TRUE(run.done());
        }
        EXPECT_FALSE(logHas("End surface"));
        EXPECT_EQ(zval[3][3][nk], 1.0);
        EXPECT_EQ(zval[3][3][nk + 1], 1.0);
    }
    PauseFlag = 0;

    // Above the limit the update goes through.
    holdBackwaterDrop(1.0);
    surface();
    EXPECT_TRUE(logHas("End surface\n"));
    EXPECT_EQ(WeirSlopeFactor, 1.0);
    EXPECT_NEAR(zval[3][3][nk], 1.5, 1e-12);
}

TEST_F(SurfaceTest, NanReferencePressureHalts) {
    build();
    Fint(36) = 3;
    Fint(521) = 1;
    Cpres[top(4, 3)] = NaN;
    EXPECT_EXIT(
        {
            std::thread([] {
                ComputationThreadMark mark;
                surface();
                std::_Exit(3);  // the halt returned
            }).detach();
            const bool held = eventually(
                [] { return computationHeld() && PauseFlag.load() == 311 && StatusText.equals("PauseFlag = 311"); });
            std::_Exit(held ? 42 : 4);
        },
        ::testing::ExitedWithCode(42), "");
    EXPECT_TRUE(logHas("Stopped after 12.500000 seconds due to NAN value for pressure reference\n\n"));

    // Outside a computation thread the halt cannot hold: the update is abandoned.
    referenceSeries(1.5);
    surface();
    EXPECT_EQ(PauseFlag.load(), 311);
    EXPECT_TRUE(StatusText.equals("PauseFlag = 311"));
    EXPECT_FALSE(logHas("End surface"));
    EXPECT_EQ(zval[3][3][nk], 1.0);
    PauseFlag = 0;
}

TEST_F(SurfaceTest, DryReferenceColumnIsReportedAndTheUpdateGoesOn) {
    build();
    Fint(36) = 3;
    Fint(521) = 1;
    zval[4][3][0] = 0;
    surface();
    const std::string text = log();
    const std::size_t error = text.find(
        "Error 9 in surface computation, reference cell is zero. iPres=4, jPres=3, i=0\n\n\n");
    ASSERT_NE(error, std::string::npos);
    EXPECT_NE(text.find("End surface\n", error), std::string::npos);
}

// --- the surface time log --------------------------------------------------------

const std::string TimeLogHeader =
    "Time   dh  Czcenter  Ckdist  iSurfLocal  iPres  jPres   zval   GlobZRef GlobPresRef residualP BI1 dep1 dep2\n";

TEST_F(SurfaceTest, TimeLogRowsFollowTheLogLetter) {
    build();
    Fint(36) = 3;
    Cpres[top(4, 3)] = 250;
    MaxResidual[4] = 0.003;
    const std::string row = "12.500000 0.000000 0.250000 0.250000 " + std::to_string(bottom(4, 3)) +
                            " 4 3 1.000000 1.000000 250.000000 0.003000 0.000000 1.000000 1.000000\n";
    struct Case {
        char letter;
        int iter;
        bool row;
    };
    const Case cases[] = {
        {'N', 5, false}, {'P', 5, false}, {'C', 5, true},   {'D', 5, true},    {'E', 5, true},
        {'J', 99, true}, {'J', 100, false}, {'J', 101, true}, {'J', 200, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.letter << " " << k.iter);
        std::remove("ravavu-t");
        resetSurfaceLog();
        Fletter(1) = k.letter;
        Iter = k.iter;
        for (int call = 0; call < 2; ++call) {
            surface();
            // The finishing steps close the row with the depth after the update.
            finishSurfaceLogRow(meanWaterDepth());
        }
        EXPECT_EQ(fileExists("ravavu-t"), k.row);
        if (k.row) {
            EXPECT_EQ(readFile("ravavu-t"), TimeLogHeader + row + row);
        }
    }

    // The header belongs to the first row of the program run only.
    resetSurfaceLog();
    Fletter(1) = 'C';
    Iter = 5;
    for (int call = 0; call < 2; ++call) {
        std::remove("ravavu-t");
        surface();
        finishSurfaceLogRow(meanWaterDepth());
    }
    EXPECT_EQ(readFile("ravavu-t"), row);
}

TEST_F(SurfaceTest, TimeLogThatCannotBeOpenedIsSkipped) {
    build();
    Fint(36) = 3;
    Fletter(1) = 'C';
    std::filesystem::create_directory("ravavu-t");
    const std::string warning = "Warning: cannot open file 'ravavu-t', the surface time log row is not written\n";
    for (int call = 0; call < 2; ++call) {
        surface();
        EXPECT_FALSE(surfaceLogRowOpen());
        finishSurfaceLogRow(1.0);
    }
    const std::string text = log();
    const std::size_t first = text.find(warning);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(warning, first + 1), std::string::npos);  // once per run
    EXPECT_TRUE(std::filesystem::is_directory("ravavu-t"));
}

TEST_F(SurfaceTest, BraidedRunsWriteTheCompleteState) {
    build();
    Fint(36) = 3;
    struct Case {
        char letter;
        int f389, iter;
        bool written;
    };
    const Case cases[] = {
        {'C', -1, 1001, true},
        {'C', -1, 1000, false},
        {'C', 10, 1001, false},
        {'N', -1, 1001, false},  // no time-log row, no braiding index
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.letter << " " << k.f389 << " " << k.iter);
        Fletter(1) = k.letter;
        Fint(389) = k.f389;
        Iter = k.iter;
        const int before = alldataWriteCalls();
        surface();
        finishSurfaceLogRow(0.0);
        EXPECT_EQ(alldataWriteCalls() - before, k.written ? 1 : 0);
    }
}

// --- weir factors and group pressures -------------------------------------------

TEST_F(SurfaceTest, WeirFactorsFromTheGroupPressures) {
    build();
    Fint(314, 1) = 1;
    Fint(314, 2) = 1;
    defaultDischargeGroups();
    zval[1][3][nk] += 0.2;  // first grid line 0.2 m above the last on the middle j line
    struct Case {
        int f36, f343, f477;
        double drop;           // BackwaterLevelDrop
        double head;           // (group 1 - group 2 pressure) / 9810
        double weir, slope;    // expected WeirFactor, WeirSlopeFactor
        bool goesOn;
    };
    const Case cases[] = {
        {4, 30, 0, 0.5, 2.0, 0.5 / (2.0 + 1e-7), 1.0, true},
        {4, 30, 0, 3.0, -1.0, 3.0 / (3.0 + 1e-7), 1.0, true},
        {0, 30, 0, 0.5, 2.0, 1.0, 1.0, true},
        {0, 0, 1, 0.5, 1.0, 1.0, 0.5 / (1.0 + 1e-7), true},
        {0, 0, 1, 2.0, 1.0, 1.0, 1.0, true},
        {0, 0, 1, 0.01, 1.0, 1.0, 0.01 / (1.0 + 1e-7), false},  // below F 479 (0.05)
        {0, 0, 2, 0.7, 1.2, 1.0, 0.5, true},                     // (0.7 - 0.2) / (1.2 - 0.2)
        {0, 0, 3, 0.5, 1.0, 1.0, 0.5, true},
        {0, 0, 3, -1.0, 1.0, 1.0, 0.0, true},
        {0, 0, 3, 2.0, 1.0, 1.0, 1.0, true},
        {0, 0, 3, NaN, 1.0, 1.0, 1.0, true},                     // not a number
        {0, 0, 7, 0.5, 1.0, 1.0, 1.0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 36 " << k.f36 << ", F 343 " << k.f343 << ", F 477 " << k.f477
                                          << ", drop " << k.drop);
        Fint(36) = k.f36;
        Fint(343) = k.f343;
        Fint(477) = k.f477;
        BackwaterLevelDrop = k.drop;  // F 36 4, F 343 30: a profile exists already
        if (k.f477 > 0) holdBackwaterDrop(k.drop);
        for (int j = 2; j <= 5; ++j) {
            Cpres[top(2, j)] = 9810 * k.head + 100;
            Cpres[top(5, j)] = 100;
        }
        EXPECT_EQ(setWeirFactors(), k.goesOn);
        EXPECT_NEAR(WeirFactor, k.weir, 1e-12);
        EXPECT_NEAR(WeirSlopeFactor, k.slope, 1e-12);
        if ((k.f343 == 30 && k.f36 == 4) || (k.f477 >= 1 && k.f477 <= 3)) {
            EXPECT_NEAR(GroupPressure1, 9810 * k.head + 100, 1e-9);
            EXPECT_NEAR(GroupPressure2, 100, 1e-9);
        }
    }
}

TEST_F(SurfaceTest, GroupPressureIsTheValueAboveTheMiddle) {
    build();
    ensureDischargeGroups();
    DischargeGroup& g = DischargeGroups[3];
    // Top cells of the columns j = 2..5 of the line i = 3 carry the pressures;
    // position 0 and a cell below the top are not looked at.
    auto fill = [&](std::initializer_list<double> pressures) {
        g.surfno = 0;
        Cpres[top(2, 2)] = -1000;
        g.surflist[g.surfno++] = Csurft[top(2, 2)];
        Cpres[bottom(2, 3)] = -500;
        g.surflist[g.surfno++] = Csurft[bottom(2, 3)];
        int j = 2;
        for (double p : pressures) {
            Cpres[top(3 + (j - 2) / 4, 2 + (j - 2) % 4)] = p;
            g.surflist[g.surfno++] = Csurft[top(3 + (j - 2) / 4, 2 + (j - 2) % 4)];
            ++j;
        }
    };
    struct Case {
        std::initializer_list<double> pressures;
        double expected;
    };
    const Case cases[] = {
        {{5}, 5},
        {{7, 3}, 7},
        {{9, 1, 5}, 9},
        {{4, 3, 2, 1}, 4},
        {{5, 4, 3, 2, 1}, 4},
        {{6, 1, 5, 2, 4, 3}, 5},
    };
    for (const Case& k : cases) {
        fill(k.pressures);
        EXPECT_EQ(groupSurfacePressure(3), k.expected);
    }

    // No top cell: 0, with one warning per group and run.
    fill({});
    EXPECT_EQ(groupSurfacePressure(3), 0.0);
    EXPECT_EQ(groupSurfacePressure(3), 0.0);
    const std::string warning = "Warning: no top cell in discharge group 3 for the surface pressure\n";
    const std::string text = log();
    ASSERT_NE(text.find(warning), std::string::npos);
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);

    // At most 49 values: 30 low ones, then high ones.
    g.surfno = 1;
    Cpres[top(4, 4)] = 1;
    Cpres[top(5, 5)] = 100;
    for (int n = 0; n < 30; ++n) g.surflist[g.surfno++] = Csurft[top(4, 4)];
    for (int n = 0; n < 30; ++n) g.surflist[g.surfno++] = Csurft[top(5, 5)];
    EXPECT_EQ(groupSurfacePressure(3), 1.0);
}

TEST_F(SurfaceTest, PressureCorrectionMeanAndNestedBlockOffsets) {
    Fint(153) = 1;
    Fint(65, 4) = 2;
    build(2);
    for (int c = 1; c <= NoCells; ++c) Cpres_res[c] = c % 2 ? -1.0 : 2.0;
    EXPECT_NEAR(meanPressureCorrection(), 3 * 1.5, 1e-12);

    // Block 2 nested in block 1: two of its cells have parents.
    BlockRecord& b2 = BlockTable[2];
    b2.nested = 1;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 10;
    Cparent[b2.cellstart] = 1;
    Cparent[b2.cellstart + 1] = 2;
    Cpres[1] = 40;
    Cpres[2] = 60;
    blockPressureOffsets();
    EXPECT_EQ(Cpres[b2.cellstart], 10 + 40.0);
    EXPECT_EQ(Cpres[b2.cellend], 10 + 40.0);
    EXPECT_EQ(Cpres[1], 40.0);             // block 1 is not nested
    EXPECT_EQ(Cpres[b2.cellstart - 1], 10.0);
}

// --- the uniform shift ------------------------------------------------------------

TEST_F(SurfaceTest, UniformShiftMovesOrdinaryBlocks) {
    struct Case {
        int derived, kind;  // of block 2
        bool moves;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.derived << " " << k.kind);
        resetCaseState();
        build(2);
        Fint(36) = 3;
        G26Flag[1] = 0;  // the shift does not ask for the level equation's blocks
        BlockTable[2].derived = k.derived;
        BlockTable[2].kind = k.kind;

        // The reference level equal to the level at the reference point: no change.
        surface();
        EXPECT_EQ(zval[3][3][nk], 1.0);

        referenceSeries(1.25);
        surface();
        EXPECT_NEAR(zval[1][1][nk], 1.25, 1e-12);
        EXPECT_NEAR(zval[5][5][nk + 1], 1.25, 1e-12);
        const int i2 = BlockTable[2].iend;
        EXPECT_NEAR(zval[i2][5][nk], k.moves ? 1.25 : 1.0, 1e-12);
        EXPECT_NEAR(zval[i2][5][nk + 1], k.moves ? 1.25 : 1.0, 1e-12);
    }
}

// --- the level update -----------------------------------------------------------

TEST_F(SurfaceTest, LevelsMoveByTheRelaxedMeanOfTheirColumns) {
    build();
    Fint(36) = 0;
    struct Case {
        double relax, slope;  // G 6 (4th), WeirSlopeFactor
    };
    for (const Case& k : {Case{0.1, 1.0}, Case{0.5, 0.5}}) {
        SCOPED_TRACE(k.relax);
        allLevels(1.0);
        allSolved(0.0);
        Greal(6, 4) = k.relax;
        WeirSlopeFactor = k.slope;
        Cf[bottom(2, 2)] = 0.4;
        surfaceUpdate();
        const double f = k.relax * k.slope;
        struct Point {
            int i, j;
            double change;
        };
        const Point points[] = {
            {1, 1, 0.4 * f},   // one wet column around the corner point
            {2, 2, 0.1 * f},   // four columns
            {1, 2, 0.2 * f},   // two columns at the edge
            {5, 5, 0.0},
        };
        for (const Point& p : points) {
            SCOPED_TRACE(::testing::Message() << p.i << "," << p.j);
            EXPECT_NEAR(zval[p.i][p.j][nk], 1.0 + p.change, 1e-12);
            EXPECT_EQ(zval[p.i][p.j][nk + 1], zval[p.i][p.j][nk]);
            EXPECT_NEAR(Surfaces[4][p.i][p.j], p.change, 1e-12);
        }
    }
    WeirSlopeFactor = 1.0;
}

TEST_F(SurfaceTest, DryGridPointKeepsItsLevel) {
    // A column slot that names no cell of the grid (a broken grid) reads as dry.
    for (const int marker : {0, -3, 1000000}) {
        SCOPED_TRACE(marker);
        resetCaseState();
        build();
        Fint(36) = 0;
        Greal(6, 4) = 0.1;
        allSolved(1.0);
        // The four columns around grid point (3, 3) are dry.
        for (int i = 3; i <= 4; ++i)
            for (int j = 3; j <= 4; ++j) zval[i][j][0] = marker;
        Surfaces[4][3][3] = 99;
        surfaceUpdate();
        EXPECT_EQ(zval[3][3][nk], 1.0);
        EXPECT_EQ(Surfaces[4][3][3], 99.0);
        EXPECT_NEAR(zval[1][1][nk], 1.1, 1e-12);
        EXPECT_FALSE(logHas("Error in surface update"));
    }
}

TEST_F(SurfaceTest, LevelEquationOfMethod4IsSolved) {
    build();
    Fint(36) = 4;
    Freal(345) = 1e-12;
    Fint(239, 2) = 2000;
    Greal(6, 4) = 1.0;
    allLevels(1.0);
    // Flow east towards the reference column (5, 3); the surface pressures
    // call for 1 cm more head per column upstream.
    iPres = 5;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.5;
        Cyvel[c] = 0;
    }
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 5; ++j) Cpres[top(i, j)] = 9810 * 0.01 * (5 - i);
    surface();
    EXPECT_GT(levelEquationSweeps(), 1);
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 5; ++j) ASSERT_NEAR(Cf[bottom(i, j)], 0.01 * (5 - i), 1e-9) << i << " " << j;
    EXPECT_NEAR(zval[3][3][nk], 1.015, 1e-9);
    EXPECT_NEAR(zval[3][3][nk + 1], 1.015, 1e-9);
}

TEST_F(SurfaceTest, SettledLevelEquationChangesNothing) {
    build();
    Fint(36) = 9;
    Freal(466) = 0.25;
    // S2: one lower cell of 0.5 m in each of the 16 columns.
    struct Case {
        double solved;  // Cf of every column
        bool moves;
    };
    for (const Case& k : {Case{0.5, false}, Case{0.50004, false}, Case{0.6, true}}) {
        SCOPED_TRACE(k.solved);
        allLevels(1.0);
        allSolved(k.solved);
        Surfaces[4][3][3] = 99;
        surfaceUpdate();
        const double z = k.moves ? 0.25 * 1.0 + 0.75 * k.solved : 1.0;
        EXPECT_NEAR(zval[3][3][nk], z, 1e-12);
        EXPECT_NEAR(zval[1][1][nk + 1], z, 1e-12);
        EXPECT_NEAR(Surfaces[4][3][3], k.moves ? z - 1.0 : 99.0, 1e-12);
    }
}

TEST_F(SurfaceTest, FallingLevelsAreDampedInFastFlow) {
    build();
    Greal(6, 4) = 0.1;
    Freal(466) = 0;
    struct Case {
        int f36, f346;
        double froude, solved;
        double change;  // at the interior grid point (3, 3)
    };
    const Case cases[] = {
        {0, 0, 1.5, -1, -0.1},
        {0, 1, 1.5, -1, -0.1 * 1e-4},
        {0, 1, 1.0, -1, -0.1 * 1e-4},
        {0, 1, 0.4, -1, -0.1 * 0.6},
        {0, 2, 1.5, -1, -0.1 * 0.001},
        {0, 2, 0.2, -1, -0.1 * 0.3},
        {0, 3, 1.5, -1, -0.1},
        {0, 1, 1.5, 1, 0.1},          // a rising level is not damped
        {9, 1, 1.5, 0, -1.0 * 1e-4},  // F 36 9: the fall to the solved level
        {9, 0, 1.5, 0, -1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 36 " << k.f36 << ", F 346 " << k.f346 << ", Fr " << k.froude
                                          << ", Cf " << k.solved);
        Fint(36) = k.f36;
        Fint(346) = k.f346;
        allLevels(1.0);
        allSolved(k.solved);
        for (int b = 1; b <= NoBedCells; ++b) Bfroude[b] = k.froude;
        surfaceUpdate();
        EXPECT_NEAR(zval[3][3][nk], 1.0 + k.change, 1e-12);
    }
}

TEST_F(SurfaceTest, LevelBandOfBlockOne) {
    build();
    Fint(36) = 0;
    F381Flag = 1;
    struct Case {
        double lo, hi, expected;
    };
    const Case cases[] = {
        {5, 3, 5},  // upside down: every level becomes the first value
        {0.9, 0.95, 0.95},
        {1.2, 2, 1.2},
        {0.5, 2, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.lo << " " << k.hi);
        allLevels(1.0);
        allSolved(0.0);
        Freal(381, 1) = k.lo;
        Freal(381, 2) = k.hi;
        surfaceUpdate();
        EXPECT_EQ(zval[1][1][nk], k.expected);
        EXPECT_EQ(zval[5][5][nk], k.expected);
        EXPECT_EQ(zval[3][3][nk + 1], 1.0);  // the copy keeps the unclamped level
    }
}

TEST_F(SurfaceTest, ImplausibleLevelStopsTheUpdate) {
    build();
    Fint(36) = 0;
    Fint(369) = 1;
    Iter = 7;
    struct Case {
        double level, kept;
        const char* reported;
    };
    const Case cases[] = {
        {20000, 20000, "20000.000000"},
        {-2000, -2000, "-2000.000000"},
        {NaN, 1000, "nan"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reported);
        std::remove("ravavu");
        PauseFlag = 0;
        allLevels(1.0);
        allSolved(0.0);
        zval[3][3][nk] = k.level;
        Cf[bottom(5, 5)] = 1.0;  // would move the last grid point
        surfaceUpdate();
        EXPECT_EQ(zval[3][3][nk], k.kept);
        EXPECT_EQ(zval[5][5][nk], 1.0);  // the update stopped at (3, 3)
        EXPECT_EQ(PauseFlag.load(), 40);
        EXPECT_TRUE(StatusText.equals("Bug in grid found"));
        EXPECT_EQ(log(), std::string("surfaceUpdate: Bug found for z values in grid: (3,3), Iter = 7\n") +
                             "Z levels: 0.000000 " + k.reported + "\n");
    }
    PauseFlag = 0;
}

TEST_F(SurfaceTest, LevelSumNotANumberEndsTheRun) {
    build();
    Fint(36) = 0;
    allSolved(0.0);
    Cf[bottom(3, 3)] = NaN;
    const int e = bottom(2, 2), d = bottom(2, 3), f = bottom(3, 3), g = bottom(3, 2);
    Cpres[e] = 1;
    Cpres[d] = 2;
    Cpres[f] = 3;
    Cpres[g] = 4;
    EXPECT_EXIT(surfaceUpdate(), ::testing::ExitedWithCode(exitStatus(-99)), "");
    EXPECT_TRUE(logHas("Error in surface update. index = 4, pres = "));
    EXPECT_TRUE(logHas("Location i=2, j=2, zval[0] = " + std::to_string(e) + ", " + std::to_string(g) + ", " +
                       std::to_string(f) + ", " + std::to_string(d) + "\n"));
    EXPECT_TRUE(logHas("Cpres[i1-4] = 1.000000 2.000000 3.000000 4.000000\n"));
}

}  // namespace

}  // namespace surface_update_test
}  // namespace
