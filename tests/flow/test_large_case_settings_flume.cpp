// The solver settings for large cases of the user guide, on a rigid-lid
// flume whose grid is wide and flat: 20 m x 3 m, 0.25 m deep, ks 0.03125 m
// (B/h 12, h/ks 8), 100 x 40 columns of 10 layers, 0.375 m3/s, started from
// the mean flow with k and epsilon of the start rule. Its cells are twice as
// long and three times as wide as they are high, so the pressure correction
// couples the layers far more strongly than the columns, and the block
// correction's line sums leave the variation over the plan to the point
// sweeps.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/run/run_control.h"
#include "core/model/run_state.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {
namespace large_case_settings_test {

constexpr double Depth = 0.25;

FlumeShape wideFlatFlume() {
    FlumeShape s;
    s.length = 20.0;
    s.width = 3.0;
    s.columnsX = 100;
    s.columnsY = 40;
    s.layers = 10;
    s.discharge = 0.375;  // 0.5 m/s
    s.roughness = 0.03125;
    s.iterations = 2000;
    return s;
}

struct FlumeResult {
    bool converged = false;
    int iterations = 0;
    double upstreamPressure = 0, downstreamPressure = 0;  // section means at x 5 and 15 m
};

class LargeCaseSettings : public CaseFolderTest {
protected:
    FlumeResult run(const std::string& settings) {
        resetCaseState();
        const FlumeShape shape = wideFlatFlume();
        // Room for the multigrid levels' coarse cells beside the 40,000 cells.
        const std::string extra = "F 36 0\nF 65 60000 150000 60000 10000 1000\n"
                                  "G 18 0.5 0 0 0 0.00341 0.00477\n" + settings;
        std::ofstream("control") << flumeControl(shape, Depth, extra);
        std::ofstream("koosurf") << flumeKoosurf(shape, [](double) { return Depth; });
        initial();
        std::ifstream in("ravavu");
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        FlumeResult r;
        r.converged = contains(text, "Solution converged\n") && !contains(text, "Solution diverged");
        r.iterations = Iter;
        r.upstreamPressure = sectionPressure(26);    // the column ending at x = 5 m
        r.downstreamPressure = sectionPressure(76);  // ... at x = 15 m
        return r;
    }
};

}  // namespace large_case_settings_test
}  // namespace

using namespace large_case_settings_test;

// The multigrid correction of the pressure correction (F 541 0 with F 168 4)
// ahead of the block correction settles the plan's variation: the flume
// converges in well under three quarters of the outer iterations of the
// block correction alone (201 and 113 when this was written), to the same
// pressure fall within the convergence criterion.
TEST_F(LargeCaseSettings, PlanMultigridOfThePressureCorrectionConvergesAWideFlatGridSooner) {
    const std::string common = "K 3 0.8 0.8 0.8 0.4 0.8 0.8\nK 5 0 0 0 1 0 0\n";
    const FlumeResult block = run(common + "K 4 2 2 2 3 3 3\n");
    ASSERT_TRUE(block.converged);
    const FlumeResult both = run(common + "K 4 2 2 2 2 3 3\nF 168 4\nF 541 0\n");
    ASSERT_TRUE(both.converged);
    std::printf("block correction: %d iterations, pressure fall %.6g Pa; with the multigrid correction: %d, %.6g Pa\n",
                block.iterations, block.upstreamPressure - block.downstreamPressure, both.iterations,
                both.upstreamPressure - both.downstreamPressure);
    EXPECT_LT(both.iterations, 0.75 * block.iterations);
    const double fall = block.upstreamPressure - block.downstreamPressure;
    EXPECT_GT(fall, 0.0);
    EXPECT_NEAR(both.upstreamPressure - both.downstreamPressure, fall, 1e-4 * fall);
}
