// The flow driver of F 328 1 on the box grid with the real equations. The
// nested-block averaging hook, which F 261 3 calls at the end of every
// velocity, k and epsilon solve, shows the order of the equations and sets
// the residuals that the test scripts, so that the stopping rules, the
// statistics, the F 224 rule and the end of the run can be checked.
#include "core/flow/bugtrap.h"
#include "core/flow/convergence_monitor.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/nested_blocks.h"
#include "core/flow/water_solve_support.h"
#include "core/surface/level_change_surface.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_f2.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <cmath>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
namespace water_solve_new_test {

namespace {

using ::testing::ExitedWithCode;

// Residual of each inner iteration (the last one repeats): MaxResidual[1] gets
// it, the others a tenth, MaxResidual[4] the pressure script when given.
std::vector<double> Script;
std::vector<double> PressureScript;
std::string Equations;        // Equation at every averaging call, an inner iteration per group
int InnerSeen = 0;
std::vector<int> WriteIters;
std::function<void()> AfterEquations;  // extra action at every averaging call

double scripted(const std::vector<double>& s, int k) {
    return s[static_cast<size_t>(k) < s.size() ? k : s.size() - 1];
}

void equationObserver(const char* name) {
    if (std::string(name) != "nestedBlockAverage") return;
    if (Equation == 1) {
        ++InnerSeen;
        if (!Equations.empty()) Equations += '|';
    }
    Equations += std::to_string(Equation);
    const int k = InnerSeen - 1;
    const double r = Script.empty() ? 0.5 : scripted(Script, k);
    for (int e = 1; e <= 6; ++e) MaxResidual[e] = e == 1 ? r : r / 10;
    if (!PressureScript.empty()) MaxResidual[4] = scripted(PressureScript, k);
    if (AfterEquations) AfterEquations();
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

class WaterSolveNewTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        Script.clear();
        PressureScript.clear();
        Equations.clear();
        InnerSeen = 0;
        WriteIters.clear();
        AfterEquations = nullptr;
        spec.nx1 = 3;
        spec.ny = 2;
        spec.nz = 3;
        spec.dz = 1.0;
        build();
    }
    void build() {
        buildBoxGrid(spec);
        FlowInitialized = 0;
        ResMax = 0;
        Iter = 0;
        stimet = 0;
        Fint(328) = 1;
        Kint(1, 1) = 1;
        Fint(33, 2) = 3;
        Fint(261) = 3;  // the averaging hook after each equation
        Fint(258) = 1;  // the pressure correction without a solve: no real flow on this fixture
        DischargeGroups[1].discharge = 1000;  // group 1 sets the residual scales
        DischargeGroups[1].inflow = 1;
        setNestedBlockObserver(equationObserver);
        setOutputFilesWriteObserver([] { WriteIters.push_back(Iter.load()); });
    }
    void TearDown() override {
        setNestedBlockObserver(nullptr);
        setOutputFilesWriteObserver(nullptr);
        AfterEquations = nullptr;
        stimet = 0;
        Iter = 0;
        NoTimeoPeriods = 0;
        CaseFolderTest::TearDown();
    }
};

// Per inner iteration: U, V, W, the pressure correction, then k and epsilon
// by F 24, and the monitor; Cf is the pressure-correction field again after it.
TEST_F(WaterSolveNewTest, EquationsOfAnInnerIterationByTurbulenceModel) {
    const struct {
        int f24;
        const char* equations;
    } cases[] = {
        {0, "12356|12356"},  // k-epsilon: both equations
        {18, "1235|1235"},   // epsilon from k
        {4, "123|123"},      // constant viscosity: neither
        {7, "123|123"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.f24);
        resetCaseState();
        build();
        Fint(33, 2) = 2;
        TurbulenceModel = k.f24;
        Equations.clear();
        InnerSeen = 0;
        double* const cf = Cf;
        double* const cfOld = Cf_old;
        WaterSolveNew();
        EXPECT_EQ(Equations, k.equations);
        EXPECT_EQ(ActivityText.get(), " MB-Flow new 2     ");
        EXPECT_EQ(Cf, cf);
        EXPECT_EQ(Cf_old, cfOld);
        EXPECT_LE(WallStart[1], WallStart[2]);
        EXPECT_LE(WallStart[2], WallStart[9]);
        EXPECT_LE(WallStart[9], WallStart[17]);
        EXPECT_LE(WallStart[17], WallStart[25]);
        if (k.f24 == 18) {
            const int c = boxCell(spec, 1, 1, 1);
            EXPECT_DOUBLE_EQ(Cepsilon[c], Ckinen[c] * Ckinen[c] * Freal(527) / (Cgamma[c] + 1e-20));
        }
    }
}

TEST_F(WaterSolveNewTest, MonitorStopEndsTheRunAtOnce) {
    Kint(1, 1) = 10;
    Fint(33, 2) = 5;
    Script = {0.5, 0.2, 0.0005};
    FlowRunning = 1;
    WaterSolveNew();
    EXPECT_EQ(InnerSeen, 3);
    EXPECT_EQ(count(log(), "Solution converged\n"), 1);
    EXPECT_EQ(WriteIters, std::vector<int>{1});
    EXPECT_EQ(FlowRunning.load(), 0);
}

TEST_F(WaterSolveNewTest, F1QEndsTheRun) {
    Fletter(1) = 'Q';
    EXPECT_EXIT(WaterSolveNew(), ExitedWithCode(exitStatus(-5)), "");
    EXPECT_NE(log().find("Error: The F 1 Q data set in the control file is only used when generating\n"
                         "the grid. It is not used when running the program\n"),
              std::string::npos);
}

TEST_F(WaterSolveNewTest, TimeoThatCannotBeEmptiedEndsTheRun) {
    NoTimeoPeriods = 1;
    ASSERT_EQ(::mkdir("timeo", 0755), 0);
    EXPECT_EXIT(WaterSolveNew(), ExitedWithCode(exitStatus(-3)), "");
}

// The F 308 warning is the first log line of the run.
TEST_F(WaterSolveNewTest, LogThatCannotBeOpenedEndsTheRun) {
    Fint(308) = 1;
    ::remove("ravavu");
    ASSERT_EQ(::mkdir("ravavu", 0755), 0);
    EXPECT_EXIT(WaterSolveNew(), ExitedWithCode(exitStatus(-3)), "");
    ::rmdir("ravavu");
}

// Wet flags and water fractions start from 0 at the start of the time.
TEST_F(WaterSolveNewTest, WetFlagsClearedAtTimeZero) {
    resetCaseState();
    Fint(236, 1) = 1;  // allocates Cwet and Cwaterfrac
    build();
    ASSERT_NE(Cwet, nullptr);
    for (int c = 1; c <= NoCells; ++c) {
        Cwet[c] = 1;
        Cwaterfrac[c] = 0.5;
    }
    stimet = 5e-9;
    WaterSolveNew();
    for (int c = CellFirst; c <= CellLast; ++c) {
        EXPECT_EQ(Cwet[c], 0) << c;
        EXPECT_EQ(Cwaterfrac[c], 0.0) << c;
    }
}

// The F 224 rule after an outer iteration: the main loop's rule without its
// F 36 3 exception.
TEST_F(WaterSolveNewTest, ScheduledSurfaceUpdateByF224) {
    const struct {
        const char* name;
        int f36;
        double f224, residual, pressureResidual;
        int f308;
        bool update;
    } cases[] = {
        {"below F 224", 4, 0.1, 0.05, 0.005, 0, true},
        {"above F 224", 4, 0.1, 0.5, 0.05, 0, false},
        {"negative F 224, pressure converged", 4, -1, 0.5, 0.0005, 0, true},
        {"negative F 224, pressure not converged", 4, -1, 0.05, 0.01, 0, false},
        {"partitioned", 4, 0.1, 0.5, 0.05, 1, true},
        {"F 36 3 is not exempt", 3, 0.1, 0.5, 0.05, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build();
        Fint(36) = k.f36;
        Kint(2, 2) = 1;
        Fint(105) = 1;
        Fint(33, 2) = 1;
        Freal(224) = k.f224;
        Fint(308) = k.f308;
        Fint(521) = 1;  // the surface update logs its start
        Fint(432) = 1;  // the main loop's switch: not this driver's
        Script = {k.residual};
        PressureScript = {k.pressureResidual};
        logTruncate();
        const int failures = SurfaceUpdateFailures;
        WaterSolveNew();
        EXPECT_EQ(count(log(), "Start surface\n"), k.update ? 1 : 0);
        EXPECT_EQ(SurfaceUpdateFailures, failures + (k.update ? 0 : 1));
    }
}

// F 36 1 moves the top-cell surface after an outer iteration when Iter is not
// 0 and no slide runs; F 36 50 the level-change surface every F 105 iterations.
TEST_F(WaterSolveNewTest, OtherSurfaceMethodsAfterTheOuterIteration) {
    Fint(33, 2) = 1;
    Kint(1, 1) = 4;
    Kint(2, 2) = 1;
    Fint(521) = 1;
    Fint(36) = 1;
    Fint(236, 1) = 1;
    WaterSolveNew();
    EXPECT_EQ(count(log(), "End surface_tfs\n"), 4);

    logTruncate();
    Fint(236, 1) = 2;  // a slide: the top-cell surface is the slide's
    Fint(289, 1) = 9;  // no water fraction routine
    WaterSolveNew();
    EXPECT_EQ(count(log(), "End surface_tfs\n"), 0);

    Fint(236, 1) = 0;
    Fint(36) = 50;
    Fint(105) = 2;
    const int levelChangeBefore = surfaceFromLevelChangeCalls();
    WaterSolveNew();
    EXPECT_EQ(surfaceFromLevelChangeCalls() - levelChangeBefore, 2);
}

// The slide block's water fraction at every inner iteration but the first of
// a later outer iteration (which routine F 289 picks is the dispatcher's).
TEST_F(WaterSolveNewTest, SlideWaterFractionAtTheInnerIterations) {
    Fint(236, 1) = 2;
    Fint(289, 1) = 9;  // no routine: the schedule alone
    Kint(1, 1) = 2;
    Fint(33, 2) = 3;
    int before = slideWaterFractionCalls();
    WaterSolveNew();
    // Iter 1: inner 1, 2, 3; Iter 2: inner 2, 3.
    EXPECT_EQ(slideWaterFractionCalls() - before, 5);
    Fint(236, 1) = 1;  // no slide
    before = slideWaterFractionCalls();
    WaterSolveNew();
    EXPECT_EQ(slideWaterFractionCalls() - before, 0);
}

// Two runs in a row: the average line covers both until the flow is
// initialised anew; a time step ended by F 54 counts its inner iterations.
TEST_F(WaterSolveNewTest, RunStatistics) {
    Fletter(1) = 'D';
    Fint(33, 2) = 3;
    Script = {0.5};
    WaterSolveNew();
    EXPECT_EQ(InnerIterationsDone, 3);
    Script = {0.25};
    InnerSeen = 0;
    WaterSolveNew();
    // (0.5 + 0.25) / 2 and (3 + 3) / 2.
    EXPECT_NE(log().find("Average max residual: 0.375000, Average number of inner iterations: 3.000000\n"),
              std::string::npos);

    // A transient run: the first step ends after one inner iteration, the
    // second uses all three.
    resetCaseState();
    Freal(17) = 1.0;  // with the previous-step fields
    build();
    Fletter(1) = 'D';
    Freal(54) = 0.002;
    Kint(1, 1) = 2;
    Script = {0.001, 0.5, 0.5, 0.5};
    InnerSeen = 0;
    logTruncate();
    WaterSolveNew();
    EXPECT_EQ(InnerSeen, 4);
    EXPECT_EQ(InnerIterationsDone, 3);
    EXPECT_DOUBLE_EQ(stimet, 2.0);
    EXPECT_NE(log().find("Average max residual: 0.001000, Average number of inner iterations: 1.000000\n"),
              std::string::npos);
    EXPECT_NE(log().find("Average max residual: 0.250500, Average number of inner iterations: 2.000000\n"),
              std::string::npos);
}

// A K 3 value of 0 stands for the lower limit at every outer iteration and at
// the end, with one warning: the velocity equations see a finite 1 / K 3.
TEST_F(WaterSolveNewTest, K3ZeroRelaxation) {
    Kreal(3, 1) = 0;
    Kint(1, 1) = 2;
    double inverseSeen = 0;
    AfterEquations = [&inverseSeen] {
        if (Equation == 1) inverseSeen = InvRelaxU;
    };
    WaterSolveNew();
    EXPECT_DOUBLE_EQ(inverseSeen, 1000.0);
    EXPECT_DOUBLE_EQ(VelocityRelaxation, 0.001);
    EXPECT_DOUBLE_EQ(InvRelaxU, 1000.0);
    EXPECT_EQ(count(log(), "Warning: K 3 value no. 1 is 0, using 0.001000\n"), 1);
    for (int c = 1; c <= CellLast; ++c) ASSERT_TRUE(std::isfinite(Cxvel[c])) << c;
}

// The end of the run puts back what a flushing restart or the monitor
// changed, on the partitioned path too, where the result files are written.
TEST_F(WaterSolveNewTest, EndOfRunRestores) {
    for (int f308 : {0, 1}) {
        SCOPED_TRACE(f308);
        resetCaseState();
        build();
        Fint(308) = f308;
        Fint(219) = 1;
        Fint(33, 2) = 1;
        ResMax = 0;
        Script = {6e8};  // large and growing: one restart, which halves the factors
        F113Copy = 3;
        Fint(113) = 7;
        AfterEquations = [] {
            Fint(159, 2) = 9;
            Fint(159, 5) = 2;
            Fint(168) = 4;
        };
        FlowRunning = 1;
        logTruncate();
        WaterSolveNew();
        EXPECT_EQ(count(log(), "Solution flushed at Iter=1"), 1);
        EXPECT_EQ(RunFlushings, 1);
        EXPECT_DOUBLE_EQ(VelocityRelaxation, Kreal(3, 1));
        EXPECT_DOUBLE_EQ(InvRelaxU, 1.0 / Kreal(3, 1));
        EXPECT_DOUBLE_EQ(PressureRelaxation, Kreal(3, 4));
        EXPECT_EQ(Fint(113), 3);
        EXPECT_EQ(Fint(159, 2), F159Flag);
        EXPECT_EQ(Fint(159, 5), F159Fifth);
        EXPECT_EQ(Fint(168), F168Flag);
        EXPECT_EQ(FlowRunning.load(), 0);
        EXPECT_EQ(WriteIters.size(), f308 ? 1u : 0u);
        const bool warned = log().find("Error for F 308 data set in the control file. The data set should not be \n"
                                       "used when computing the water flow in a KOBRU version that is not MPI "
                                       "enabled\n\n") != std::string::npos;
        EXPECT_EQ(warned, f308 == 1);
    }
}

// The cell of the largest defect at the last inner iteration: its shape code
// is counted when the cell exists and the code fits the table; the dump needs
// the pressure residuals of F 153 1.
TEST_F(WaterSolveNewTest, TriangleCellOfTheLargestDefect) {
    static int defectCell = 0;
    const int c = boxCell(spec, 1, 1, 1);
    const struct {
        const char* name;
        int cell, code;
        bool residuals;
        int counted;
        bool dump;
    } cases[] = {
        {"triangle cell, no pressure residuals", c, 3, false, 1, false},
        {"triangle cell with a large pressure residual", c, 3, true, 1, true},
        {"no defect cell", 0, 3, true, 0, false},
        {"code beyond the table", c, MaxTrekantCodes + 5, true, 0, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        Fint(153) = k.residuals ? 1 : 0;
        build();
        ASSERT_EQ(Cpres_res != nullptr, k.residuals);
        Fint(235) = 1;
        Fletter(1) = 'D';
        Fint(33, 2) = 2;
        Script = {0.5};
        PressureScript = {0.01};
        Ctrekant[c] = k.code;
        defectCell = k.cell;
        AfterEquations = [] {  // as the pressure step leaves them
            DefMaxCell = defectCell;
            if (Cpres_res && defectCell > 0) Cpres_res[defectCell] = 0.01;
        };
        auto counted = [] {
            int n = 0;
            for (int v : NoErrorsTrekant) n += v;
            return n;
        };
        const int before = counted();
        logTruncate();
        WaterSolveNew();
        EXPECT_EQ(counted(), before + k.counted);
        EXPECT_EQ(count(log(), "Bugtrap - trekant, Iter = 1, InnerIter = 2"), k.dump ? 1 : 0);
    }
}

// Without a grid nothing is computed and the caller is told.
TEST_F(WaterSolveNewTest, NoGrid) {
    releaseCaseArrays();
    resetCaseState();
    EXPECT_EQ(WaterSolveNew(), FlowNoGrid);
    EXPECT_NE(log().find("Error: no grid in memory, the water flow is not computed\n"), std::string::npos);
}

}  // namespace

}  // namespace water_solve_new_test
}  // namespace
