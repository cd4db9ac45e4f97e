// The fast coupled flow driver (F 170) on the box grid: the assemblies per
// inner iteration, the stopping rules, the report and output schedules, the
// F 36 6 hand-over, time steps, the per-cell stages, the pause points and the
// failures. Residuals of the coupled fields are handed out by a double of
// their stage where a test needs a given course of the iteration.
#include "core/flow/convergence_monitor.h"
#include "core/flow/fast_flow.h"
#include "core/flow/eddy_viscosity.h"
#include "core/flow/face_coefficients.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/water_solve_support.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Counts of the doubled stages and the residual the residual stage hands out.
std::atomic<int> EddyCalls{0}, FaceCalls{0}, ConstituentCalls{0};
double Residual = 0.5;
double ContinuityDefect = 0;  // Cont set after the statistics (by the constituent stage)
std::vector<int> WriteIters;
std::vector<std::string> WriteReasons;
std::string WriteStatus;  // StatusText when the last write started
std::vector<int> RangeEnds;  // CellLast at every assembly

void countedEddyViscosity(int first, int last) {
    ++EddyCalls;
    RangeEnds.push_back(last);
    eddyViscosity(first, last);
}
void countedFaceCoefficients() {
    ++FaceCalls;
    faceCoefficients(FaceFirst, FaceLast);
}
void scriptedResiduals() {
    for (int e : {1, 2, 3, 5, 6}) MaxResidual[e] = e == 1 ? Residual : Residual / 10;
}
void countedConstituents(int) {
    ++ConstituentCalls;
    if (ContinuityDefect != 0) Cont = ContinuityDefect;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

class FastFlow : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        EddyCalls = FaceCalls = ConstituentCalls = 0;
        Residual = 0.5;
        ContinuityDefect = 0;
        WriteIters.clear();
        WriteReasons.clear();
        RangeEnds.clear();
        setOutputFilesWriteObserver([] {
            WriteIters.push_back(Iter.load());
            WriteReasons.push_back(WriteReason.get());
            WriteStatus = StatusText.get();
        });
        setFastFlowStages({countedEddyViscosity, countedFaceCoefficients, scriptedResiduals, nullptr,
                           countedConstituents});
    }
    void TearDown() override {
        resetFastFlowStages();
        setOutputFilesWriteObserver(nullptr);
        PauseFlag = 0;
        stimet = 0;
        Iter = 0;
        NoTimeoPeriods = 0;
        NoInterfaceFaces = 0;
        CaseFolderTest::TearDown();
    }

    // The box with the coupled arrays, the fluid at rest, residual scales set.
    void build(int f50 = 0, double dt = 0) {
        Fint(170) = 1;
        Fint(50) = f50;
        Freal(17) = dt;
        spec.nx1 = 4;
        spec.ny = 3;
        spec.nz = 3;
        spec.dz = 0.5;
        buildBoxGrid(spec);
        Fint(200, 1) = 2;  // the residual scales from F 200
        for (int k = 2; k <= 5; ++k) Freal(200, k) = 1.0;
        FlowInitialized = 0;
        Iter = 0;
        stimet = 0;
        Kint(1, 1) = 1;
        Fint(33, 2) = 1;
        Freal(301) = 1e10;
    }
};

}  // namespace

TEST_F(FastFlow, OneAssemblyServesTheFiveFieldsOfEveryInnerIteration) {
    struct Case {
        int f50, f24, outer, inner;
        int constituentSets;
        bool wallLaws;  // the coupled wall laws ran: they raise F 16 to 1e-4
    } cases[] = {
        {0, 0, 2, 3, 0, true},
        {1, 0, 1, 4, 4, true},
        {0, 5, 1, 2, 0, false},  // F 24 4..7: no coupled wall laws
        {0, 7, 1, 2, 0, false},
    };
    for (const Case& k : cases) {
        resetCaseState();
        build(k.f50);
        EddyCalls = FaceCalls = ConstituentCalls = 0;
        TurbulenceModel = k.f24;
        Freal(16) = 5e-5;
        Kint(1, 1) = k.outer;
        Fint(33, 2) = k.inner;
        watersolve_fast();
        const int inner = k.outer * k.inner;
        EXPECT_EQ(EddyCalls.load(), inner) << k.f50 << " " << k.f24;
        EXPECT_EQ(FaceCalls.load(), inner);
        EXPECT_EQ(ConstituentCalls.load(), k.constituentSets);
        EXPECT_DOUBLE_EQ(Freal(16), k.wallLaws ? 1e-4 : 5e-5);
        EXPECT_EQ(ActivityText.get(), " MB-Flow fast " + std::to_string(k.inner) + "          ");
        EXPECT_EQ(FlowInitialized, 1);
        EXPECT_EQ(FlowRunning.load(), 0);
    }
}

TEST_F(FastFlow, StoppingRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double residual;
        double defect;
        const char* logLine;
        const char* status;
        int errorBreak, writes, iterations;
    } cases[] = {
        {"converged", 0.0005, 0, "Solution converged\n", "Solution converged  ", 0, 1, 1},
        {"all zero", 0.0, 0, "Solution converged\n", "Solution converged  ", 0, 1, 1},
        {"diverged", 2e10, 0, "Solution diverged\n", "Solution diverged  ", 1, 0, 1},
        {"not a number", nan, 0, "Solution diverged\n", "Solution diverged  ", 1, 0, 1},
        {"continuity", 0.5, 1.0, "Error in continuity\n", "Error in continuity  ", 1, 0, 1},
        // Neither: the run goes on to its K 1 limit, where it is not converged.
        {"at its limit", 0.5, 0,
         "Solution not converged after 3 iterations, largest residual 5.000000e-01 for equation 1\n",
         "Solution not converged after 3 iterations, largest residual 5.000000e-01 for equation 1", 0, 0, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        std::remove("ravavu");
        build(k.defect != 0 ? 1 : 0);
        WriteIters.clear();
        WriteStatus.clear();
        ErrorBreak = 0;
        FlowRunning = 1;
        WriteReason.set("earlier reason");
        Residual = k.residual;
        ContinuityDefect = k.defect;
        Kint(1, 1) = 3;
        Fint(33, 2) = 2;
        watersolve_fast();
        const std::string text = log();
        if (k.logLine) {
            EXPECT_EQ(count(text, k.logLine), 1) << text;
        }
        EXPECT_EQ(k.writes ? WriteStatus : StatusText.get(), k.status);
        EXPECT_EQ(ErrorBreak, k.errorBreak);
        EXPECT_EQ(FlowRunning.load(), 0);
        EXPECT_EQ(static_cast<int>(WriteIters.size()), k.writes);
        EXPECT_EQ(Iter.load(), k.iterations);
        EXPECT_EQ(WriteReason.get(), "earlier reason");  // the convergence write gives no reason
    }
}

TEST_F(FastFlow, StatusNamesEquationZeroWhenEveryResidualIsZero) {
    build(0, 1.0);  // a time step: no convergence exit
    Residual = 0;
    Kint(1, 1) = 2;
    watersolve_fast();
    EXPECT_EQ(StatusText.get(), "2 ResMax: 0.00e+00 for eq: 0");
}

TEST_F(FastFlow, ReportAndOutputSchedules) {
    build();
    Kint(1, 1) = 120;
    Fint(53, 1) = 25;
    Pint(10) = 5;
    Pint(11) = 4;
    Fletter(1) = 'J';  // the main loop's every-hundredth rule is not this driver's
    watersolve_fast();
    const std::string text = log();
    std::vector<int> reported;
    for (int it = 1; it <= 120; ++it)
        if (contains(text, "Iter: " + std::to_string(it) + ", Resid: ")) reported.push_back(it);
    EXPECT_EQ(reported, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 25, 30, 40, 50, 60, 70, 75, 80, 90, 100,
                                          120}));
    EXPECT_EQ(count(text, "Cont: "), 22);
    EXPECT_EQ(count(text, "Number of cells: 36, surfaces: "), 22);
    EXPECT_TRUE(contains(text, "Iter: 1, Resid: 5.00e-01 5.00e-02 5.00e-02 "));

    ASSERT_GE(WriteIters.size(), 3u);
    EXPECT_EQ(std::vector<int>(WriteIters.begin(), WriteIters.begin() + 3), (std::vector<int>{4, 9, 14}));
    for (const std::string& r : WriteReasons) EXPECT_EQ(r, "Written from watersolve_fast");
}

TEST_F(FastFlow, HandsOverToTheSurfaceAfterTheFirstVelocitySolve) {
    build();
    Fint(36) = 6;
    Kint(2, 2) = 1;
    Kint(1, 1) = 5;
    Fint(521) = 1;  // the surface update logs its start
    watersolve_fast();
    EXPECT_EQ(count(log(), "Start surface\n"), 1);
    EXPECT_EQ(EddyCalls.load(), 1);
    EXPECT_EQ(Iter.load(), 1);
    EXPECT_FALSE(contains(log(), "Iter: 1, Resid"));
}

TEST_F(FastFlow, TimeStepsEndTheirInnerLoopBelowF54) {
    build(0, 2.0);
    ASSERT_NE(Cxvel_old, nullptr);
    Kint(1, 1) = 4;
    Fint(33, 2) = 5;
    Freal(54) = 0.1;
    Residual = 0.05;
    watersolve_fast();
    EXPECT_EQ(EddyCalls.load(), 4);  // one inner iteration per step
    EXPECT_DOUBLE_EQ(stimet, 8.0);
    EXPECT_FALSE(contains(log(), "Solution converged"));

    // Above F 54 every step makes all its inner iterations.
    resetCaseState();
    build(0, 2.0);
    EddyCalls = 0;
    Kint(1, 1) = 2;
    Fint(33, 2) = 3;
    Freal(54) = 0.01;
    watersolve_fast();
    EXPECT_EQ(EddyCalls.load(), 6);
}

// The central coefficients of the five fields: neighbour sum, transient term
// and relaxation, inverted; CinvAp that of U.
TEST_F(FastFlow, CentralCoefficientsOfTheFiveFields) {
    build(0, 2.0);
    CellFirst = 1, CellLast = NoCells;
    VelocityRelaxation = 0.5, KinenRelaxation = 0.25, EpsilonRelaxation = 0.2;
    double* fields[5] = {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon};
    double* old[5] = {Cxvel_old, Cyvel_old, Czvel_old, Ckinen_old, Cepsilon_old};
    const double relax[5] = {0.5, 0.5, 0.5, 0.25, 0.2};
    for (int c = 1; c <= NoCells; ++c) {
        Caw[c] = 1, Cae[c] = 2, Cas[c] = 3, Can[c] = 4, Cat[c] = 5, Cab[c] = 6;
        for (int l = 0; l < 5; ++l) {
            fields[l][c] = 0.1 * (l + 1);
            old[l][c] = 0.2 * (l + 1);
            FastCoeff[l][c] = l;
            Csourcem[l][c] = 10.0 * l;
        }
    }
    fastCentralCoefficients();
    for (int c : {1, NoCells / 2, NoCells}) {
        const double t = 1000.0 * Cvol[c] / 2.0;
        for (int l = 0; l < 5; ++l) {
            const double a = (l + t + 21.0) / relax[l];
            EXPECT_NEAR(FastCoeff[l][c], 1.0 / a, 1e-15) << l;
            EXPECT_NEAR(Csourcem[l][c], 10.0 * l + t * old[l][c] + (1 - relax[l]) * a * fields[l][c], 1e-9) << l;
        }
        EXPECT_EQ(CinvAp[c], FastCoeff[0][c]);
    }
}

// After the coupled solve k and epsilon keep their floors over the range only.
TEST_F(FastFlow, SolutionFloorsOverTheRange) {
    build();
    Freal(138) = 1e-6;
    for (int c = 1; c <= NoCells; ++c) {
        FastSolverWork[3][c] = -1;
        FastSolverWork[4][c] = 0;
        FastSolverWork[0][c] = c;
    }
    for (int threads : {0, 3}) {
        Fint(206) = threads;
        CellFirst = 4, CellLast = NoCells - 4;
        fastTakeSolution();
        for (int c = 1; c <= NoCells; ++c) {
            const bool inRange = c >= 4 && c <= NoCells - 4;
            EXPECT_EQ(Cxvel[c], c);
            EXPECT_EQ(Ckinen[c], inRange ? 1e-6 : -1.0) << c;
            EXPECT_EQ(Cepsilon[c], inRange ? 1e-16 : 0.0) << c;
        }
    }
}

// F 104: a cell alone in its column with one horizontal neighbour gets the
// extra diagonal, a cell with two does not; a cell without coefficients has 1.
TEST_F(FastFlow, PressureDiagonalOfIsolatedCells) {
    Fint(170) = 1;
    spec.nx1 = 3;
    spec.ny = 1;
    spec.nz = 1;
    buildBoxGrid(spec);
    CellFirst = 1, CellLast = NoCells;
    for (int c = 1; c <= NoCells; ++c) Caw[c] = Cae[c] = Cas[c] = Can[c] = Cat[c] = Cab[c] = 0.25;
    Cae[3] = Caw[3] = Cas[3] = Can[3] = Cat[3] = Cab[3] = 0;
    Fint(104) = 2;
    fastPressureDiagonal();
    EXPECT_DOUBLE_EQ(Cap[1], 1.5 + 2 * Cvol[1]);  // one neighbour (east)
    EXPECT_DOUBLE_EQ(Cap[2], 1.5);                // two neighbours
    EXPECT_DOUBLE_EQ(Cap[3], 1.0 + 2 * Cvol[3]);  // no coefficients: 1, one neighbour (west)
    Fint(104) = 0;
    fastPressureDiagonal();
    EXPECT_DOUBLE_EQ(Cap[1], 1.5);
}

// With nested interface faces the range ends with the last block that is not
// a nested block of level 1.
TEST_F(FastFlow, RangeWithNestedInterfaceFaces) {
    build();
    NoInterfaceFaces = 1;
    const int half = NoCells / 2;
    struct Case {
        int secondNested, secondKind;
        int last;
    } cases[] = {{1, 0, half}, {2, 0, NoCells}, {0, 2, half}};
    for (const Case& k : cases) {
        NoBlocks = 2;
        BlockTable[1].nested = 0, BlockTable[1].kind = 0, BlockTable[1].cellend = half;
        BlockTable[2] = BlockTable[1];
        BlockTable[2].nested = k.secondNested, BlockTable[2].kind = k.secondKind, BlockTable[2].cellend = NoCells;
        RangeEnds.clear();
        FlowInitialized = 1;
        watersolve_fast();
        ASSERT_FALSE(RangeEnds.empty());
        EXPECT_EQ(RangeEnds.front(), k.last) << k.secondNested << " " << k.secondKind;
    }
}

TEST_F(FastFlow, PausePointsHoldTheIteration) {
    build();
    Fint(33, 2) = 3;
    Residual = 0.5;
    // PauseFlag 3 holds the first inner iteration after its pressure solve.
    PauseFlag = 3;
    std::thread run([] {
        ComputationThreadMark mark;
        watersolve_fast();
    });
    ASSERT_TRUE(eventually([] { return computationHeld(); }));
    EXPECT_EQ(StatusText.get(), "PauseFlag = 3");
    EXPECT_EQ(EddyCalls.load(), 1);
    EXPECT_EQ(ConstituentCalls.load(), 0);
    // 100 lets one inner iteration pass, then holds at 3 again.
    PauseFlag = 100;
    ASSERT_TRUE(eventually([] { return EddyCalls.load() == 2 && computationHeld(); }));
    EXPECT_EQ(PauseFlag.load(), 3);
    PauseFlag = 0;
    run.join();
    EXPECT_EQ(EddyCalls.load(), 3);
}

TEST_F(FastFlow, WithoutAGridNothingIsComputed) {
    EXPECT_EQ(watersolve_fast(), FlowNoGrid);
    EXPECT_TRUE(contains(log(), "Error: no grid in memory, the water flow is not computed\n"));
}

using FastFlowDeath = FastFlow;

TEST_F(FastFlowDeath, FailuresEndTheRun) {
    EXPECT_EXIT(
        {
            build();
            ::mkdir("timeo", 0755);
            NoTimeoPeriods = 1;
            watersolve_fast();
        },
        ::testing::ExitedWithCode(exitStatus(-3)), "");
    EXPECT_EXIT(
        {
            build();
            std::remove("ravavu");
            ::mkdir("ravavu", 0755);
            watersolve_fast();
        },
        ::testing::ExitedWithCode(exitStatus(-3)), "");
    EXPECT_EXIT(
        {
            build();
            resetFastFlowStages();
            Fint(200, 1) = 0;
            ResidualScale[5] = 0;
            watersolve_fast();
        },
        ::testing::ExitedWithCode(exitStatus(-1)), "");
    EXPECT_TRUE(contains(log(), "Error, residual not set for equation no. 5\n"));
}
