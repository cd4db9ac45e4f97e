// End to end: the straight rigid-lid flume (10 m x 1 m, 20 x 5 columns, 0.1
// m3/s through the automatic groups) with the fast coupled driver (F 170),
// run through the run letters as a user runs it, against the main flow loop
// on the same case; and the same case through the headless driver.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double Discharge = 0.1;   // m3/s
constexpr double WaterLevel = 0.3;  // m

FlumeShape flume(int threads) {
    FlumeShape s;
    s.length = 10.0;
    s.width = 1.0;
    s.columnsX = 20;
    s.columnsY = 5;
    s.layers = 9;
    s.slope = 0.001;
    s.discharge = Discharge;
    s.iterations = 3000;
    s.interval = 50;
    s.threads = threads;
    return s;
}

std::string tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

struct FlumeFlow {
    bool converged = false;
    int iterations = 0;
    std::vector<double> sectionFluxes;  // kg/s through the east faces of each interior grid column i
    std::vector<double> depthMean;      // depth-mean U of the columns of grid line i = 11, j = 2..6
};

class FastFlowFlume : public CaseFolderTest, public ::testing::WithParamInterface<int> {
protected:
    FlumeFlow run(const std::string& extra) {
        resetCaseState();
        const FlumeShape shape = flume(GetParam());
        writeFile("control", flumeControl(shape, WaterLevel, "F 36 0\n" + extra));
        writeFile("koosurf", flumeKoosurf(shape, [](double) { return WaterLevel; }));
        allowFlumeThreads(shape);
        initial();

        FlumeFlow r;
        const std::string text = log();
        r.converged = contains(text, "Solution converged\n") && !contains(text, "diverged");
        EXPECT_TRUE(r.converged) << extra << tail(text);
        r.iterations = Iter.load();
        for (int i = 2; i <= shape.columnsX; ++i) r.sectionFluxes.push_back(sectionFlux(i));
        for (int j = 2; j <= shape.columnsY + 1; ++j) {
            double q = 0, h = 0;
            for (int c : columnCells(11, j)) {
                q += Cxvel[c] * 2 * Ckdist[c];
                h += 2 * Ckdist[c];
            }
            r.depthMean.push_back(h > 0 ? q / h : 0.0);
        }
        return r;
    }
};

}  // namespace

// The fast driver reaches the flow of the main flow loop: every section carries
// the inflow, and the depth-mean velocity of each column across the middle of
// the flume agrees within 5 %.
TEST_P(FastFlowFlume, ConvergesToTheFlowOfTheMainLoop) {
    const FlumeFlow standard = run("");
    const FlumeFlow fast = run("F 170 1\n");
    ASSERT_TRUE(standard.converged);
    ASSERT_TRUE(fast.converged);
    EXPECT_TRUE(contains(ActivityText.get(), " MB-Flow fast ")) << ActivityText.get();
    EXPECT_EQ(ErrorBreak, 0);

    for (size_t k = 0; k < fast.sectionFluxes.size(); ++k)
        EXPECT_NEAR(fast.sectionFluxes[k], 1000.0 * Discharge, 1e-3 * 1000.0 * Discharge) << "section " << k + 2;
    ASSERT_EQ(fast.depthMean.size(), standard.depthMean.size());
    for (size_t k = 0; k < fast.depthMean.size(); ++k)
        EXPECT_NEAR(fast.depthMean[k], standard.depthMean[k], 0.05 * std::fabs(standard.depthMean[k]))
            << "column j = " << k + 2;
    std::printf("[ figures  ] outer iterations to convergence: main loop %d, fast driver %d\n", standard.iterations,
                fast.iterations);
}

// Every F 170 value of 1 or more runs the same driver. On one thread the runs
// are the same to the bit; on several, the chunked sweeps read neighbours
// other threads are writing, so two runs of the same driver reach the same
// flow to the convergence criterion (a largest scaled residual of 1e-3), in
// numbers of iterations that vary with the timing of the threads.
TEST_P(FastFlowFlume, F170TwoRunsTheSameDriver) {
    const FlumeFlow one = run("F 170 1\n");
    const FlumeFlow two = run("F 170 2\n");
    ASSERT_TRUE(one.converged);
    ASSERT_TRUE(two.converged);
    EXPECT_TRUE(contains(ActivityText.get(), " MB-Flow fast ")) << ActivityText.get();
    ASSERT_EQ(two.depthMean.size(), one.depthMean.size());
    if (GetParam() == 0) {
        EXPECT_EQ(two.iterations, one.iterations);
        for (size_t k = 0; k < one.depthMean.size(); ++k) EXPECT_DOUBLE_EQ(two.depthMean[k], one.depthMean[k]);
        return;
    }
    for (size_t k = 0; k < two.sectionFluxes.size(); ++k)
        EXPECT_NEAR(two.sectionFluxes[k], 1000.0 * Discharge, 1e-3 * 1000.0 * Discharge) << "section " << k + 2;
    for (size_t k = 0; k < one.depthMean.size(); ++k)
        EXPECT_NEAR(two.depthMean[k], one.depthMean[k], 1e-3 * std::fabs(one.depthMean[k])) << "column j = " << k + 2;
}

// The serial forms, and F 206 chunks on two threads.
INSTANTIATE_TEST_SUITE_P(Forms, FastFlowFlume, ::testing::Values(0, 2), ThreadsName());

namespace {
using FastFlowHeadless = CaseFolderTest;
}

// The same case as a user runs it with the headless driver.
TEST_F(FastFlowHeadless, FlumeThroughKobruRun) {
    const FlumeShape shape = flume(0);
    writeFile("control", flumeControl(shape, WaterLevel, "F 36 0\nF 170 1\n"));
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return WaterLevel; }));
    std::string output;
    const int status = runKobruRun(&output);
    const std::string text = log();
    EXPECT_EQ(status, 0) << output << tail(text);
    EXPECT_TRUE(contains(text, "Solution converged\n")) << tail(text);
    EXPECT_TRUE(contains(text, "Iter: 1, Resid: "));
}
