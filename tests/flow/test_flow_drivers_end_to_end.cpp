// End to end: a small straight rigid-lid flume through the run letters with
// the new flow driver (F 328 1) and the multi-level driver (F 152), against
// the main flow loop on the same case; and the multi-level case through the
// headless driver as a user runs it.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <cmath>
#include <string>
#include <vector>

namespace {
namespace flow_drivers_end_to_end_test {

namespace {

constexpr double Discharge = 0.1;   // m3/s
constexpr double WaterLevel = 0.3;  // m

FlumeShape flume() {
    FlumeShape s;
    s.length = 10.0;
    s.width = 1.0;
    s.columnsX = 8;
    s.columnsY = 2;
    s.layers = 3;
    s.slope = 0.001;
    s.discharge = Discharge;
    s.iterations = 3000;
    s.interval = 50;
    return s;
}

std::string tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

struct FlumeFlow {
    std::vector<double> sectionFluxes;  // kg/s through the east faces of each interior grid column i
    std::vector<double> depthMean;      // depth-mean U of the columns of grid line i = 5
};

class FlowDriversFlume : public CaseFolderTest {
protected:
    FlumeFlow run(const std::string& extra, int iterations = 3000) {
        resetCaseState();
        FlumeShape shape = flume();
        shape.iterations = iterations;
        writeFile("control", flumeControl(shape, WaterLevel, "F 36 0\n" + extra));
        writeFile("koosurf", flumeKoosurf(shape, [](double) { return WaterLevel; }));
        logTruncate();
        initial();

        FlumeFlow r;
        const std::string text = log();
        EXPECT_TRUE(contains(text, "Solution converged\n")) << extra << tail(text);
        EXPECT_FALSE(contains(text, "diverged")) << extra;
        for (int i = 2; i <= shape.columnsX; ++i) r.sectionFluxes.push_back(sectionFlux(i));
        for (int j = 2; j <= shape.columnsY + 1; ++j) {
            double q = 0, h = 0;
            for (int c : columnCells(5, j)) {
                q += Cxvel[c] * 2 * Ckdist[c];
                h += 2 * Ckdist[c];
            }
            r.depthMean.push_back(h > 0 ? q / h : 0.0);
        }
        return r;
    }
    void expectSameFlow(const FlumeFlow& a, const FlumeFlow& standard, double tolerance) {
        for (size_t k = 0; k < a.sectionFluxes.size(); ++k)
            EXPECT_NEAR(a.sectionFluxes[k], 1000.0 * Discharge, 1e-3 * 1000.0 * Discharge) << "section " << k + 2;
        ASSERT_EQ(a.depthMean.size(), standard.depthMean.size());
        for (size_t k = 0; k < a.depthMean.size(); ++k)
            EXPECT_NEAR(a.depthMean[k], standard.depthMean[k], tolerance * std::fabs(standard.depthMean[k]))
                << "column j = " << k + 2;
    }
};

}  // namespace

// The new driver solves the same equations in the same order as the main
// flow loop: the same flow, to the convergence tolerance.
TEST_F(FlowDriversFlume, NewDriverReachesTheMainLoopFlow) {
    const FlumeFlow standard = run("");
    const int standardIterations = Iter.load();
    const FlumeFlow fresh = run("F 328 1\n");
    EXPECT_TRUE(contains(ActivityText.get(), " MB-Flow new ")) << ActivityText.get();
    expectSameFlow(fresh, standard, 1e-4);
    EXPECT_NEAR(Iter.load(), standardIterations, 0.02 * standardIterations);
}

// The multi-level driver ends on the grid level with its flow: three rounds,
// of which the grid level converges in the second.
TEST_F(FlowDriversFlume, MultiLevelDriverReachesTheMainLoopFlow) {
    const FlumeFlow standard = run("");
    const FlumeFlow levels = run("F 152 3\n", 3);
    EXPECT_EQ(CurrentLevel, 1);
    EXPECT_EQ(NoBlocks, 3);
    expectSameFlow(levels, standard, 0.01);
}

namespace {
using FlowDriversHeadless = CaseFolderTest;
}

TEST_F(FlowDriversHeadless, MultiLevelFlumeThroughKobruRun) {
    FlumeShape shape = flume();
    shape.iterations = 2;
    writeFile("control", flumeControl(shape, WaterLevel, "F 36 0\nF 152 2\n"));
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return WaterLevel; }));
    std::string output;
    const int status = runKobruRun(&output);
    const std::string text = log();
    EXPECT_EQ(status, 0) << output << tail(text);
    EXPECT_TRUE(contains(text, "Solution converged\n")) << tail(text);
}

}  // namespace flow_drivers_end_to_end_test
}  // namespace
