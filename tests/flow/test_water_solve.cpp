// The main flow loop on the box grid with scripted phases: the observer of
// the section discharges sets the residuals the real phases would leave, so
// iteration counts, the output schedule, the stopping rules and the
// bookkeeping between outer iterations can be checked.
#include "core/flow/convergence_monitor.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/section_discharge.h"
#include "core/flow/water_solve_support.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_f1.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <cmath>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {
namespace water_solve_test {

namespace {

// Residuals handed out, one per pressure step (the last one repeats), and the
// Iter of every inner iteration and of every result write.
std::vector<double> Script;
std::vector<double> PressureScript;  // MaxResidual[4] per step; empty: as Script
std::vector<int> StepIters;
std::vector<int> WriteIters;

void scriptedPhase() {
    // The flow phases are real: the scripted residuals are set from the
    // section discharge that F 413 = 3 calls at the end of the pressure
    // phase; the turbulence phase is left out so that they stand.
    TurbulenceModel = 5;
    const size_t k = StepIters.size();
    const double r = Script.empty() ? 0.5 : Script[k < Script.size() ? k : Script.size() - 1];
    for (int e = 1; e <= 6; ++e) MaxResidual[e] = e == 1 ? r : r / 10;
    if (!PressureScript.empty()) MaxResidual[4] = PressureScript[k < PressureScript.size() ? k : PressureScript.size() - 1];
    StepIters.push_back(Iter.load());
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

class WaterSolveTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        Script.clear();
        PressureScript.clear();
        StepIters.clear();
        WriteIters.clear();
        spec.nx1 = 3;
        spec.ny = 2;
        spec.nz = 3;
        spec.dz = 1.0;
        buildBoxGrid(spec);
        FlowInitialized = 0;
        ResMax = 0;
        Iter = 0;
        stimet = 0;
        Kint(1, 1) = 1;
        Fint(33, 2) = 3;
        Fint(413) = 3;
        Fint(452, 3) = 0;  // no section to force: the step only marks the end of the pressure phase
        Fint(258) = 1;     // the pressure phase runs without solving: no real flow on this fixture
        setSectionDischargeObserver(scriptedPhase);
        setOutputFilesWriteObserver([] { WriteIters.push_back(Iter.load()); });
    }
    void TearDown() override {
        setSectionDischargeObserver(nullptr);
        setOutputFilesWriteObserver(nullptr);
        stimet = 0;  // run scalars the case reset leaves alone
        Iter = 0;
        NoTimeoPeriods = 0;
        CaseFolderTest::TearDown();
    }
};

TEST_F(WaterSolveTest, OuterAndInnerCounts) {
    struct Case {
        int k1, f33, f152, f489, iterOnEntry;
        int steps, iterAfter;
    } cases[] = {
        {1, 4, 0, 0, 0, 4, 1},     // one steady iteration of F 33 inner iterations
        {3, 2, 0, 0, 0, 6, 3},
        {1, 2, 1, 0, 7, 600, 7},   // F 152: 300 outer iterations, Iter untouched
        {1, 5, 0, 20, 1, 20, 1},   // first iteration: F 489 raises the inner count
        {1, 5, 0, 3, 1, 5, 1},     // ... but never lowers it
        {2, 5, 0, 20, 5, 10, 2},   // only when Iter is 1 on entry
    };
    for (const Case& c : cases) {
        StepIters.clear();
        Kint(1, 1) = c.k1;
        Fint(33, 2) = c.f33;
        Fint(152) = c.f152;
        Fint(489) = c.f489;
        Iter = c.iterOnEntry;
        FlowRunning = 1;
        WaterSolve();
        EXPECT_EQ(static_cast<int>(StepIters.size()), c.steps) << c.k1 << " " << c.f33;
        EXPECT_EQ(Iter.load(), c.iterAfter);
        EXPECT_EQ(InnerIterationsDone, c.steps / (c.f152 > 0 ? 300 : c.k1));
        EXPECT_EQ(FlowRunning.load(), 0);
        EXPECT_DOUBLE_EQ(VelocityRelaxation, Kreal(3, 1));
        EXPECT_DOUBLE_EQ(InvRelaxU, 1.0 / Kreal(3, 1));
        EXPECT_DOUBLE_EQ(EpsilonRelaxation, Kreal(3, 6));
    }
    EXPECT_EQ(log().find("Solution converged"), std::string::npos);
    EXPECT_TRUE(WriteIters.empty());  // a steady run that does not converge writes nothing at its end
}

TEST_F(WaterSolveTest, ConvergenceEndsTheRunWithOneWrite) {
    Kint(1, 1) = 10;
    Fint(33, 2) = 5;
    Script = {0.5, 0.2, 0.0005};
    FlowRunning = 1;
    WaterSolve();
    EXPECT_EQ(StepIters.size(), 3u);
    EXPECT_EQ(count(log(), "Solution converged\n"), 1);
    EXPECT_EQ(WriteIters, std::vector<int>{1});
    EXPECT_EQ(FlowRunning.load(), 0);
    EXPECT_EQ(WriteReason.get(), "Written from watersolver due to convergence");
}

TEST_F(WaterSolveTest, OutputSchedule) {
    Fint(33, 2) = 1;
    Pint(10) = 10;
    Kint(1, 1) = 30;
    WaterSolve();
    EXPECT_EQ(WriteIters, (std::vector<int>{9, 19, 29}));

    WriteIters.clear();
    Pint(10) = 0;
    Pint(15) = 100;
    Kint(1, 1) = 103;
    WaterSolve();
    EXPECT_EQ(WriteIters, (std::vector<int>{101, 102, 103}));
}

TEST_F(WaterSolveTest, DivergenceAndRestarts) {
    Fint(219) = 0;
    Script = {2e10};
    WaterSolve();
    std::string text = log();
    EXPECT_NE(text.find("Solution diverged after 1 inner and 1 outer iterations\nMax residual is 2.000000e+10\n"),
              std::string::npos);
    EXPECT_EQ(ErrorBreak, 1);
    // The diagnostics follow the divergence report and set the plan-file output.
    EXPECT_LT(text.find("Max residual is 2.000000e+10\n"), text.find("Please look at the ParaView2.vtk file"));
    EXPECT_EQ(Fint(48), 91);
    EXPECT_EQ(StatusText.get(), "Solution diverged  ");

    // Three restarts on three growing residuals (halved factors, then two grid
    // regenerations), then divergence once all are used.
    logTruncate();
    ErrorBreak = 0;
    StepIters.clear();
    Fint(219) = 3;
    Fint(33, 2) = 10;
    Kint(1, 1) = 1;
    ResMax = 0;  // kept between runs: the 2e10 above would make 6e8 a falling residual
    Script = {6e8, 7e8, 8e8, 9e8, 2e10};
    WaterSolve();
    text = log();
    EXPECT_EQ(count(text, "Solution flushed at Iter=1, InnerIter="), 3);
    EXPECT_NE(text.find("InnerIter=3, Residual=800000000.000000"), std::string::npos);
    EXPECT_NE(text.find("Solution diverged after 5 inner and 1 outer iterations\n"), std::string::npos);
    EXPECT_EQ(RunFlushings, 3);
    EXPECT_EQ(Fint(113), F113Copy);  // restart 4 was not reached; nothing toggled
}

TEST_F(WaterSolveTest, ContinuityErrorAndDebugStop) {
    struct Observer {
        static void setCont() {
            scriptedPhase();
            // The pressure phase sums Csource into Cont after this call.
            for (int c = CellFirst; c <= CellLast; ++c) Csource[c] = 0.0;
            Csource[CellFirst] = 2e-6 * ResidualScale[4];
        }
    };
    setSectionDischargeObserver(Observer::setCont);
    WaterSolve();
    EXPECT_NE(log().find("Error in continuity, WaterSolve. Defect = "), std::string::npos);
    EXPECT_EQ(StatusText.get(), "Error in continuity  ");
    EXPECT_EQ(StepIters.size(), 1u);

    setSectionDischargeObserver(scriptedPhase);
    StepIters.clear();
    Fint(183) = 99;
    WaterSolve();
    EXPECT_EQ(StepIters.size(), 1u);
    EXPECT_EQ(WriteIters.size(), 1u);
    EXPECT_EQ(ErrorBreak, 1);
}

TEST_F(WaterSolveTest, TransientStepEndsOnF54AndAveragesAreKept) {
    Freal(17) = 1.0;
    Freal(54) = 0.002;
    Fletter(1) = 'D';
    Kint(1, 1) = 3;
    Fint(33, 2) = 5;
    Script = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.001};
    WaterSolve();
    EXPECT_EQ(StepIters.size(), 12u);
    EXPECT_EQ(InnerIterationsDone, 2);
    EXPECT_DOUBLE_EQ(stimet, 3.0);
    const std::string text = log();
    EXPECT_EQ(text.find("Solution converged"), std::string::npos);  // transient runs never converge here
    EXPECT_NE(text.find("Average max residual: 0.333667, Average number of inner iterations: 4.000000\n"),
              std::string::npos);
    EXPECT_EQ(count(text, "Iter: 3, Resid: "), 1);  // reported where the step ends

    // stimet passing F 335 ends the run after that iteration's tail.
    StepIters.clear();
    FlowInitialized = 0;
    Freal(335) = 1.5;
    Kint(1, 1) = 10;
    Script = {0.001};
    WaterSolve();
    EXPECT_EQ(StepIters.size(), 2u);
    EXPECT_DOUBLE_EQ(stimet, 2.0);
}

TEST_F(WaterSolveTest, ScheduledSurfaceUpdateByF224) {
    Fint(36) = 4;
    Kint(2, 2) = 1;
    Fint(105) = 1;
    Freal(224) = -1;
    Kint(1, 1) = 2;
    Fint(33, 2) = 1;
    Fint(521) = 1;  // the surface update logs its start
    PressureScript = {0.0005, 0.01};
    const int failuresBefore = SurfaceUpdateFailures;
    WaterSolve();
    EXPECT_EQ(count(log(), "Start surface\n"), 1);
    EXPECT_EQ(SurfaceUpdateFailures, failuresBefore + 1);
}

TEST_F(WaterSolveTest, StartPressureOfTheWaterColumn) {
    Fint(545) = 1;
    Fint(181) = 1;
    WaterSolve();
    const double expected[3] = {24525, 14715, 4905};  // bed cell first
    for (int iz = 0; iz < 3; ++iz) EXPECT_NEAR(Cpres[boxCell(spec, 1, 1, iz)], expected[iz], 1e-9) << iz;
}

TEST_F(WaterSolveTest, EndOfRunRestoresToggledSettings) {
    Kreal(3, 1) = 0;  // would make InvRelaxU infinite
    Fint(113) = 7;
    WaterSolve();
    EXPECT_DOUBLE_EQ(VelocityRelaxation, 0.001);
    EXPECT_DOUBLE_EQ(InvRelaxU, 1000.0);
    EXPECT_EQ(Fint(113), F113Copy);
    EXPECT_EQ(count(log(), "Warning: K 3 value no. 1 is 0, using 0.001000\n"), 1);
}

TEST_F(WaterSolveTest, FatalSetUpErrors) {
    Fletter(1) = 'Q';
    EXPECT_EXIT(WaterSolve(), ::testing::ExitedWithCode(exitStatus(-5)), "");
    EXPECT_NE(log().find("Error: The F 1 Q data set in the control file is only used when generating\n"
                         "the grid. It is not used when running the program\n"),
              std::string::npos);
    Fletter(1) = 'N';
    NoTimeoPeriods = 1;
    ::mkdir("timeo", 0755);
    EXPECT_EXIT(WaterSolve(), ::testing::ExitedWithCode(exitStatus(-3)), "");
}

TEST_F(WaterSolveTest, BookkeepingAfterARun) {
    Fint(143) = 1;
    std::size_t bytes = 0;  // the F 143 fields, as the case allocation gives them
    f143flag = allocPlan<int>(ni + 2, nj + 2, &bytes);
    f143mark = allocPlan<int>(ni + 2, nj + 2, &bytes);
    f143count = allocPlan<int>(ni + 2, nj + 2, &bytes);
    f143level = allocPlan<double>(ni + 2, nj + 2, &bytes);
    f143value = allocPlan<double>(ni + 2, nj + 2, &bytes);
    ASSERT_NE(f143value, nullptr);
    Kint(1, 1) = 2;
    Fint(33, 2) = 2;
    Fletter(1) = 'P';
    WaterSolve();
    EXPECT_EQ(InnerIterationsDone, 2);
    // Two outer iterations since the flow started: t = 1 and 2 in every wet column of the block.
    const BlockRecord& b = BlockTable[1];
    for (int i = b.istart; i <= b.iend; ++i)
        for (int j = b.jstart; j <= b.jend; ++j) {
            EXPECT_EQ(f143flag[i][j], 2);
            EXPECT_EQ(f143mark[i][j], 3);
            EXPECT_EQ(f143count[i][j], 5);
        }
    // Stamps in the order of the loop; 28..30 repeat 27.
    EXPECT_LE(WallStart[0], WallStart[1]);
    EXPECT_LE(WallStart[1], WallStart[26]);
    EXPECT_LE(WallStart[26], WallStart[27]);
    for (int s = 28; s <= 30; ++s) EXPECT_EQ(WallStart[s], WallStart[27]);
    EXPECT_LE(WallStart[27], WallStart[31]);
    EXPECT_LE(WallStart[31], WallStart[32]);
    EXPECT_EQ(count(log(), "OpenMP 32 = "), 2);  // F 1 P: the stamp table after each last inner iteration
}

TEST_F(WaterSolveTest, PartitionedRunWarnsWritesAndRestores) {
    Fint(308) = 1;
    DischargeGroups[1].discharge = 1000;  // group 1 sets the residual scales of a partitioned run
    DischargeGroups[1].inflow = 1;
    Fint(113) = 7;  // as a restart would leave it
    Kint(1, 1) = 2;
    Script = {1e-5};  // never "converged" in a partitioned run
    FlowRunning = 1;
    WaterSolve();
    const std::string text = log();
    EXPECT_NE(text.find("Error for F 308 data set in the control file. The data set should not be \n"
                        "used when computing the water flow in a KOBRU version that is not MPI enabled\n\n"),
              std::string::npos);
    EXPECT_EQ(text.find("Solution converged"), std::string::npos);
    EXPECT_EQ(StepIters.size(), 6u);
    EXPECT_EQ(WriteIters, std::vector<int>{2});
    EXPECT_EQ(FlowRunning.load(), 0);
    EXPECT_EQ(Fint(113), F113Copy);
}

TEST_F(WaterSolveTest, HydrostaticPressureStaysInBlockOne) {
    releaseCaseArrays();
    resetCaseState();
    spec.nx2 = 2;
    buildBoxGrid(spec);
    const BlockRecord& b = BlockTable[1];
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j) zval[i][j][nk] = 5.0 + 0.01 * i;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = -1;
    hydrostaticPressure();
    const double zref = zval[b.iend][b.jend / 2][nk];
    for (int ix = 0; ix < spec.nx1; ++ix)
        for (int iz = 0; iz < spec.nz; ++iz) {
            const int c = boxCell(spec, ix, 1, iz);
            const int i = b.istart + ix;
            EXPECT_NEAR(Cpres[c], 9810.0 * (zval[i][2][nk] - zref), 1e-9) << ix << " " << iz;
        }
    for (int c = BlockTable[2].cellstart; c <= BlockTable[2].cellend; ++c) EXPECT_EQ(Cpres[c], -1.0);
}

}  // namespace

}  // namespace water_solve_test
}  // namespace
