// The solver settings for large cases of the user guide on rigid-lid flumes,
// each started from the mean flow with k and epsilon of the start rule.
// The wide flat flume: 20 m x 3 m, 0.25 m deep, ks 0.03125 m (B/h 12, h/ks
// 8), 100 x 40 columns of 10 layers, 0.375 m3/s. Its cells are twice as
// long and three times as wide as they are high, so the pressure correction
// couples the layers far more strongly than the columns, and the block
// correction's line sums leave the variation over the plan to the point
// sweeps. The long flume (400 cross-sections) shows the relaxed iteration's
// march along the reach, the thin-layer flume (cells 40 times as long as
// high, the bottom layer thinner than ks) the limit of the relaxation of k
// and epsilon.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/run/run_control.h"
#include "core/model/run_state.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace {
namespace large_case_settings_test {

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

// 20 m x 2 m, 0.5 m deep, ks 0.01 m, 0.5 m3/s, 400 x 10 columns of 5 layers.
FlumeShape longFlume() {
    FlumeShape s;
    s.length = 20.0;
    s.width = 2.0;
    s.columnsX = 400;
    s.columnsY = 10;
    s.layers = 5;
    s.discharge = 0.5;
    s.roughness = 0.01;
    s.iterations = 2000;
    return s;
}

// 50 m x 3 m, 0.25 m deep, ks 0.03125 m, 0.375 m3/s, 50 x 12 columns of 10
// layers: cells 1 m long and 0.025 m high.
FlumeShape thinLayerFlume() {
    FlumeShape s = wideFlatFlume();
    s.length = 50.0;
    s.columnsX = 50;
    s.columnsY = 12;
    return s;
}

struct FlumeCase {
    FlumeShape shape;
    double depth;
    std::string start;  // G 18 of the start rule
};

const FlumeCase WideFlat{wideFlatFlume(), 0.25, "G 18 0.5 0 0 0 0.00341 0.00477\n"};
const FlumeCase Long{longFlume(), 0.5, "G 18 0.5 0 0 0 0.00185 0.00167\n"};
const FlumeCase ThinLayers{thinLayerFlume(), 0.25, "G 18 0.5 0 0 0 0.00341 0.00477\n"};

// The user guide's lines for large cases, without and with the stronger
// relaxation (velocities 0.9, pressure correction 0.2, k and epsilon 0.9)
// and its four pressure-correction sweeps; with long thin cells k and
// epsilon at 0.8.
const std::string EarlierLines = "K 3 0.8 0.8 0.8 0.4 0.8 0.8\nK 4 2 2 2 2 3 3\nK 5 0 0 0 1 0 0\nF 168 4\nF 541 0\n";
const std::string StrongRelaxation = "K 3 0.9 0.9 0.9 0.2 0.9 0.9\nK 4 2 2 2 4 3 3\nK 5 0 0 0 1 0 0\nF 168 4\nF 541 0\n";
const std::string ThinLayerRelaxation =
    "K 3 0.9 0.9 0.9 0.2 0.8 0.8\nK 4 2 2 2 4 3 3\nK 5 0 0 0 1 0 0\nF 168 4\nF 541 0\n";

struct FlumeResult {
    bool converged = false;
    int iterations = 0;
    double upstreamPressure = 0, downstreamPressure = 0;  // section means a quarter and three quarters along
    double fall() const { return upstreamPressure - downstreamPressure; }
};

// The grid line i of the columns ending at x.
int sectionAt(const FlumeShape& s, double x) { return 1 + static_cast<int>(x / s.dx() + 0.5); }

class LargeCaseSettings : public CaseFolderTest {
protected:
    FlumeResult run(const std::string& settings, const FlumeCase& flume = WideFlat) {
        resetCaseState();
        const FlumeShape& shape = flume.shape;
        const double depth = flume.depth;
        // Room for the multigrid levels' coarse cells beside at most 40,000 cells.
        const std::string extra = "F 36 0\nF 65 60000 150000 60000 10000 1000\n" + flume.start + settings;
        std::ofstream("control") << flumeControl(shape, depth, extra);
        std::ofstream("koosurf") << flumeKoosurf(shape, [depth](double) { return depth; });
        initial();
        std::ifstream in("ravavu");
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        FlumeResult r;
        r.converged = contains(text, "Solution converged\n") && !contains(text, "Solution diverged");
        r.iterations = Iter;
        r.upstreamPressure = sectionPressure(sectionAt(shape, 0.25 * shape.length));
        r.downstreamPressure = sectionPressure(sectionAt(shape, 0.75 * shape.length));
        return r;
    }

    // The flume run with the previous lines for large cases, then with `other`.
    std::pair<FlumeResult, FlumeResult> againstEarlierLines(const std::string& other, const FlumeCase& flume) {
        const FlumeResult earlier = run(EarlierLines, flume);
        const FlumeResult next = run(other, flume);
        std::printf("earlier lines: %d iterations (%s), pressure fall %.6g Pa; other lines: %d (%s), %.6g Pa\n",
                    earlier.iterations, earlier.converged ? "converged" : "not converged", earlier.fall(),
                    next.iterations, next.converged ? "converged" : "not converged", next.fall());
        return {earlier, next};
    }
};

// The same answer within the convergence criterion.
void expectSameFall(const FlumeResult& reference, const FlumeResult& other) {
    EXPECT_GT(reference.fall(), 0.0);
    EXPECT_NEAR(other.fall(), reference.fall(), 1e-4 * reference.fall());
}

}  // namespace large_case_settings_test
}  // namespace

using namespace large_case_settings_test;

// The multigrid correction of the pressure correction (F 541 0 with F 168 4)
// ahead of the block correction settles the plan's variation: the flume
// converges in well under three quarters of the outer iterations of the
// block correction alone (206 and 116 when this was written), to the same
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

// On a long grid the relaxed iteration carries the developing flow along the
// reach a few cells per outer iteration: relaxing less (with two more sweeps
// of the pressure correction, which the weaker pressure relaxation needs)
// takes it further each time. 157 and 85 outer iterations when this was
// written; the same pressure fall within the convergence criterion.
TEST_F(LargeCaseSettings, StrongerRelaxationCarriesTheFlowAlongALongGridSooner) {
    const auto [earlier, stronger] = againstEarlierLines(StrongRelaxation, Long);
    ASSERT_TRUE(earlier.converged && stronger.converged);
    EXPECT_LT(stronger.iterations, 0.7 * earlier.iterations);
    expectSameFall(earlier, stronger);
}

// Cells 40 times as long as high over a rough bed: with k and epsilon relaxed
// by 0.9 the run had not converged after 3,000 outer iterations, and at 0.85
// it took more than the earlier lines (199 and 171); at 0.8 it converges,
// sooner than with the earlier lines (133 and 171 when this was written),
// to their answer.
TEST_F(LargeCaseSettings, ThinLayerRelaxationConvergesToTheEarlierLinesAnswer) {
    const auto [earlier, thin] = againstEarlierLines(ThinLayerRelaxation, ThinLayers);
    ASSERT_TRUE(earlier.converged && thin.converged);
    EXPECT_LT(thin.iterations, earlier.iterations);
    expectSameFall(earlier, thin);
}
