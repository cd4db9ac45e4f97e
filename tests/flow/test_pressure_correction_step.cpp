// The pressure phase of the main flow loop and the shared pressure correction
// on the box grid: mass balance after one step, the pause points, level
// anchoring, continuity statistics and the hydrostatic pressure limiter.
#include "core/flow/convergence_monitor.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/flow_correction.h"
#include "core/flow/flow_phases.h"
#include "core/flow/pressure_correction.h"
#include "core/flow/pressure_correction_equation.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <omp.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fixture for one pressure step on a box of 5 x 3 x 3 cells. The solver keeps its state in
// globals, so SetUp sets each switch the tests rely on before they run. A test that changes other
// switches puts them back itself.
class PressureStep : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        resetFlowCorrectionNotes();
        PauseFlag = 0;
        SlideMode = 0;
        Iter = 1;
        spec.nx1 = 5;
        spec.ny = 3;
        spec.nz = 3;
        buildBoxGrid(spec);
        Cf = Cpcorr;
        Fint(206) = 0;
        Fint(181) = 1;  // no level anchoring unless a test asks for it
        K4Sweeps[4] = 200;
        PressureRelaxation = 0.5;
        for (int e = 1; e < MaxEquations; ++e) ResidualScale[e] = 1.0;
        // The velocities vary with the cell index so that the face fluxes do not balance and the
        // step has a defect to remove. Pressure starts at zero.
        for (int c = 1; c <= NoCells; ++c) {
            CinvAp[c] = 0.01;
            Cxvel[c] = 0.5 + 0.2 * std::sin(1.7 * c);
            Cyvel[c] = 0.1 * std::cos(2.3 * c);
            Czvel[c] = 0.05 * std::sin(0.9 * c);
            Cpres[c] = 0.0;
        }
    }
    void TearDown() override {
        PauseFlag = 0;
        Iter = 0;
        CaseFolderTest::TearDown();
    }

    // The continuity defect of the current face fluxes, as the equation sees it.
    double largestInteriorDefect() const {
        std::vector<double> keep(Csource, Csource + NoCells + 1);
        Equation = 4;
        pressureCoefficients();
        pressureSource();
        std::vector<double> defect(Csource, Csource + NoCells + 1);
        std::copy(keep.begin(), keep.end(), Csource);
        double largest = 0;
        // Cells at the ends in x and z are left out. With 5 x 3 x 3 cells this leaves ix 1 to 3 at
        // iy 1 and iz 1, three cells.
        for (int ix = 1; ix + 1 < spec.nx1; ++ix)
            for (int iz = 1; iz + 1 < spec.nz; ++iz)
                largest = std::max(largest, std::fabs(defect[boxCell(spec, ix, 1, iz)]));
        return largest;
    }
};

// Polls up to 1000 times with 5 ms between tries, so a condition that is not met gives false after
// about five seconds instead of hanging the test.
bool waitFor(const std::function<bool()>& done) {
    for (int k = 0; k < 1000; ++k) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(PressureStep, OneStepRemovesTheContinuityDefect) {
    faceFluxes(FaceFirst, FaceLast);
    const double before = largestInteriorDefect();
    // Without a clear defect at the start, the relative check after the step would prove nothing.
    ASSERT_GT(before, 1e-3);
    EXPECT_EQ(pressureCorrectionStep(1), 0);
    EXPECT_LT(largestInteriorDefect(), 1e-3 * before);
    EXPECT_GT(MaxResidual[4], 0.0);
    // Statistics of the defects the step started from.
    double sum = 0, largest = 0;
    int cell = 1;
    // Csource still holds the starting defects because largestInteriorDefect restored it. Cont is
    // a signed sum in which opposite defects cancel, while DefMax takes magnitudes; the strict
    // comparison keeps the first cell on a tie.
    for (int c = CellFirst; c <= CellLast; ++c) {
        sum += Csource[c];
        if (std::fabs(Csource[c]) > largest) largest = std::fabs(Csource[c]), cell = c;
    }
    EXPECT_DOUBLE_EQ(Cont, sum);
    EXPECT_DOUBLE_EQ(DefMax, largest);
    EXPECT_EQ(DefMaxCell, cell);
}

// Serially and, with F 206 4 on three threads, inside the correction's region.
TEST_F(PressureStep, WithoutSolveOnlyTheAnchoringActs) {
    Fint(258) = 1;
    // The top-cell storage of a transient level-change run (F 36 50, F 419 2)
    // sets the level of p' itself: no anchor.
    struct Case { int f181, f206; double correction; bool storage = false; };
    const int threadsBefore = omp_get_max_threads();
    omp_set_num_threads(3);
    for (const Case& k : {Case{1, 0, 0.0}, Case{0, 0, -0.001}, Case{1, 4, 0.0}, Case{0, 4, -0.001},
                          Case{0, 0, 0.0, true}}) {
        SCOPED_TRACE("F 181 " + std::to_string(k.f181) + ", F 206 " + std::to_string(k.f206) +
                     (k.storage ? ", top-cell storage" : ""));
        Fint(36) = k.storage ? 50 : 0;
        Fint(419) = k.storage ? 2 : 0;
        Freal(17) = k.storage ? 1.0 : 0.0;
        Fint(181) = k.f181;
        Fint(183) = 0;
        Fint(206) = k.f206;
        // Copied anew for each case because the pressure carries over: a correction of -0.001 at
        // relaxation 0.5 lowers it by 0.0005, and the next case starts from there.
        const std::vector<double> u(Cxvel, Cxvel + NoCells + 1), w(Czvel, Czvel + NoCells + 1);
        const std::vector<double> p(Cpres, Cpres + NoCells + 1);
        pressureCorrectionStep(1);
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_NEAR(Cf[c], k.correction, 1e-15) << "cell " << c;
            // The uniform correction moves the pressure and no velocity.
            EXPECT_NEAR(Cpres[c], p[c] + PressureRelaxation * k.correction, 1e-15) << "cell " << c;
            EXPECT_EQ(Cxvel[c], u[c]) << "cell " << c;
            EXPECT_EQ(Czvel[c], w[c]) << "cell " << c;
        }
    }
    Fint(206) = 0;
    Fint(36) = Fint(419) = 0;
    Freal(17) = 0.0;
    // The thread count outlives the test, so the old value is set again for the tests that follow.
    omp_set_num_threads(threadsBefore);
}

TEST_F(PressureStep, PausePointsHoldTheComputation) {
    faceFluxes(FaceFirst, FaceLast);
    const double before = largestInteriorDefect();
    PauseFlag = 3;
    // A pause point blocks the thread that reaches it, so the step runs on a worker while the test
    // thread changes the flag.
    std::thread worker([] {
        ComputationThreadMark mark;
        pressureCorrectionStep(1);
    });
    ASSERT_TRUE(waitFor([] { return StatusText.get() == "PauseFlag = 3"; }));
    // Gives the worker time to run on if the pause did not really hold it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_NEAR(largestInteriorDefect(), before, 1e-12);  // solved, not yet corrected
    // Going from 3 straight to 4 releases the first point and stops the same step again after the
    // correction.
    PauseFlag = 4;
    ASSERT_TRUE(waitFor([] { return StatusText.get() == "PauseFlag = 4"; }));
    EXPECT_LT(largestInteriorDefect(), 1e-3 * before);
    // The worker must be released before the join, which would otherwise wait forever.
    PauseFlag = 0;
    worker.join();

    // 100: one pass, then the flag asks for the next stop at point 3.
    PauseFlag = 100;
    std::thread single([] {
        ComputationThreadMark mark;
        pressureCorrectionStep(1);
    });
    single.join();
    EXPECT_EQ(PauseFlag.load(), 3);
    // 101 also lets the step finish without a stop, but leaves the flag at 1 instead of 3.
    PauseFlag = 101;
    std::thread runOn([] {
        ComputationThreadMark mark;
        pressureCorrectionStep(1);
    });
    runOn.join();
    EXPECT_EQ(PauseFlag.load(), 1);
}

TEST_F(PressureStep, HydrostaticLimiterByF426) {
    // One column of three cells over a bed cell; pressures above hydrostatic.
    const int low = boxCell(spec, 0, 0, 0), mid = low + 1, top = low + 2;
    const double dk = Ckdist[low];
    struct Case { int f426; double expectLow, expectMid, expectTop; };
    const double pl = 60000, pm = 40000, pt = 20000;
    // Option 2 caps each cell at twice the hydrostatic pressure at its centre, which lies 1, 3 or
    // 5 half heights below the surface. Option 3 works downward from the top cell: each cell may
    // exceed the limited one above by 39240 dk, twice the hydrostatic rise between centres 2 dk
    // apart. With dk = 0.25, option 3 gives 20000, then 9810 + 20000 = 29810, then 9810 + 29810 =
    // 39620. Option 7 changes nothing.
    const Case cases[] = {
        {2, std::min(pl, 2 * 9810 * (5 * dk)), std::min(pm, 2 * 9810 * (3 * dk)), std::min(pt, 2 * 9810 * dk)},
        {3, std::min(pl, dk * 39240 + std::min(pm, dk * 39240 + pt)), std::min(pm, dk * 39240 + pt), pt},
        {7, pl, pm, pt},
    };
    for (const Case& k : cases) {
        Fint(426) = k.f426;
        Cpres[low] = pl, Cpres[mid] = pm, Cpres[top] = pt;
        limitPressureHydrostatic();
        EXPECT_DOUBLE_EQ(Cpres[low], k.expectLow) << k.f426;
        EXPECT_DOUBLE_EQ(Cpres[mid], k.expectMid) << k.f426;
        EXPECT_DOUBLE_EQ(Cpres[top], k.expectTop) << k.f426;
    }
    // 1: a factor of at most 1; a column without bed pressure stays as it is.
    Fint(426) = 1;
    for (double pb : {1e6, 10.0, 0.0, -500.0}) {
        Cpres[low] = pb, Cpres[mid] = pb / 2, Cpres[top] = pb / 4;
        limitPressureHydrostatic();
        // The factor is read back from the bed cell and must also hold for the cell above. A zero
        // bed pressure gives no ratio, so 1 stands for unchanged.
        const double r = pb != 0 ? Cpres[low] / pb : 1.0;
        EXPECT_LE(r, 1.0) << pb;
        EXPECT_GE(r, 0.0) << pb;
        EXPECT_DOUBLE_EQ(Cpres[mid], r * pb / 2) << pb;
        if (pb <= 0) {
            EXPECT_EQ(Cpres[low], pb);
        }
    }
}

}  // namespace

namespace {

// The base SetUp builds its larger box first; the grid is then built again as one cell, and Cf and
// the residual scales are set once more after it.
class PressureStepSingleCell : public PressureStep {
protected:
    void SetUp() override {
        PressureStep::SetUp();
        spec.nx1 = 1, spec.ny = 1, spec.nz = 1;
        buildBoxGrid(spec);
        Cf = Cpcorr;
        for (int e = 1; e < MaxEquations; ++e) ResidualScale[e] = 1.0;
        Fint(258) = 1;
    }
};

TEST_F(PressureStepSingleCell, CentralCoefficientWithoutNeighbours) {
    struct Case { int f206, f316; double cap; };
    // With no neighbours to add to it, the central coefficient shows its floor alone. For F 206 0
    // that is 1e-10 plus an amount chosen by F 316; for F 206 2 it is 1.0 whatever F 316 says.
    const Case cases[] = {{0, 0, 1e-10}, {0, 4, 1e-10 + 1e-6}, {0, 5, 1e-10 + 0.001}, {0, 6, 1e-10 + 1.0},
                          {2, 0, 1.0}, {2, 6, 1.0}};
    for (const Case& k : cases) {
        Fint(206) = k.f206;
        Fint(316) = k.f316;
        pressureCorrectionStep(1);
        EXPECT_DOUBLE_EQ(Cap[1], k.cap) << k.f206 << " " << k.f316;
    }
}

// With two inner iterations set in F 33, the first call returns 0 and leaves the surface alone.
// The second updates it and returns 1, which ends the loop.
TEST_F(PressureStepSingleCell, SurfaceHookEndsTheLoopAtTheLastInnerIteration) {
    Fint(36) = 6;
    Kint(2, 2) = 1;
    Fint(33, 2) = 2;
    Fint(521) = 1;  // the surface update logs its start
    EXPECT_EQ(pressureCorrectionStep(1), 0);
    EXPECT_EQ(log().find("Start surface\n"), std::string::npos);
    EXPECT_EQ(pressureCorrectionStep(2), 1);
    const std::string text = log();
    const std::size_t start = text.find("Start surface\n");
    ASSERT_NE(start, std::string::npos);
    // Searching on from just past the first match shows that the update ran once, not twice.
    EXPECT_EQ(text.find("Start surface\n", start + 1), std::string::npos);
}

}  // namespace
