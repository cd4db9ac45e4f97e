// The verdict of a sediment run on the flow of its steps, and the watch of a
// bed roughness that alternates from step to step, on the records the flow
// drivers and the bed concentrations leave (no flow is computed here; the
// whole run on a river reach is test_step_flow_verdict_end_to_end.cpp).
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/flow_outcome.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/case_params.h"
#include "core/morphology/roughness_cycle.h"
#include "core/morphology/step_loads.h"
#include "core/morphology/step_flow_verdict.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace step_flow_verdict_unit_test {

namespace {

class StepFlowVerdictRule : public CaseFolderTest {};
class RoughnessCycle : public CaseFolderTest {};
class StepLoads : public CaseFolderTest {};

// One block group's flow of a step: its residual, and the surface update it
// made due (made or skipped), if any.
struct GroupFlow {
    double residual;
    int equation;
    int surface;  // 0 none due, 1 due and made, -1 due and skipped
};

}  // namespace

// A run fails only when its surface was due and never moved; the line names
// the last due step with the worst residual of its block groups and the
// limit; a verdict the run already has (the user's stop) is kept.
TEST_F(StepFlowVerdictRule, SurfaceDueAndNeverMadeIsNotConverged) {
    const struct {
        const char* name;
        std::vector<std::vector<GroupFlow>> steps;
        FlowOutcome before;
        bool notConverged;
        FlowOutcome after;
        const char* line;
    } cases[] = {
        {"no update due", {{{0.5, 6, 0}}, {{0.4, 6, 0}}}, FlowOutcome::Running, false, FlowOutcome::Running,
         "no update of the water surface was due\n"},
        {"one of two updates made", {{{1.5, 6, -1}}, {{0.4, 6, 1}}}, FlowOutcome::Running, false,
         FlowOutcome::Running, "the water surface was updated in 1 of the 2 steps an update was due\n"},
        {"every update skipped", {{{1.5, 6, -1}}, {{0.2, 5, 0}}, {{0.5, 1, 0}, {2.5, 6, -1}}},
         FlowOutcome::Running, true, FlowOutcome::NotConverged,
         "the last, step 3, with the largest residual 2.50e+00 (equation 6) against 1 (G 6)"},
        {"skipped, the user stopped the run", {{{1.5, 6, -1}}}, FlowOutcome::StoppedByUser, true,
         FlowOutcome::StoppedByUser, "the last, step 1, with the largest residual 1.50e+00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("ravavu");
        recordFlowOutcome(c.before);
        StepFlowVerdict verdict;
        int step = 0;
        for (const auto& groups : c.steps) {
            ++step;
            for (const GroupFlow& g : groups) {
                verdict.beforeFlow();
                noteStepResidual(g.residual, g.equation);
                if (g.surface != 0) noteSurfaceDue(g.surface > 0, 1.0, "G 6");
                verdict.afterFlow();
            }
            verdict.endStep(step);
        }
        EXPECT_EQ(verdict.endRun(false), c.notConverged);
        EXPECT_EQ(lastFlowOutcome(), c.after);
        EXPECT_TRUE(contains(log(), c.line)) << log();
        EXPECT_EQ(contains(log(), "Solution not converged: the water surface of the sediment run never moved"),
                  c.notConverged)
            << log();
    }
    resetFlowOutcome();
}

// A step whose flow ends far above F 54 (a residual of 1000 or more, as the
// top-cell algorithm F 36 17 with slides left them at up to 8.9e5, where the
// pressure rule's steps end below 6) is said at the first such step and
// counted apart at the end, with the largest; the run's verdict is as before.
TEST_F(StepFlowVerdictRule, StepsFarAboveTheCriterionAreCountedAndTheLargestNamed) {
    const struct {
        const char* name;
        std::vector<double> residuals;  // one block group a step, equation 6
        int far;
        const char* said;   // the first step's line
        const char* end;    // the summary's part on those steps
    } cases[] = {
        {"settled steps above the criterion", {5.5, 0.4, 1.2}, 0,
         "Step 1: the flow of the step ended with the largest residual 5.50e+00 (equation 6), above its criterion "
         "F 54 (0.002), at the end of its inner iterations (F 33)",
         "the flow of 3 of 3 steps ended above F 54 (0.002), the last (step 3) with 1.20e+00 for equation 6; no "
         "update"},
        {"far above from the first step", {8.9e5, 65, 2.1e3, 4.0e4}, 3,
         "Step 1: the flow of the step ended with the largest residual 8.90e+05 (equation 6), far above its "
         "criterion F 54 (0.002): at 1000 or more",
         "the last (step 4) with 4.00e+04 for equation 6; 3 of them far above it (a residual of 1000 or more, a flow "
         "the sand cannot be moved by), the largest at step 1 with 8.90e+05 for equation 6; no update"},
        {"far above later, the first step said as above", {2.0, 3.0e3, 1.0e3}, 2,
         "Step 2: the flow of the step ended with the largest residual 3.00e+03 (equation 6), far above",
         "2 of them far above it (a residual of 1000 or more, a flow the sand cannot be moved by), the largest at "
         "step 2 with 3.00e+03 for equation 6"},
        {"a step that is not a number is far above", {0.5, std::nan("")}, 1,
         "Step 2: the flow of the step ended with the largest residual nan (equation 6), far above",
         "1 of them far above it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("ravavu");
        recordFlowOutcome(FlowOutcome::Running);
        StepFlowVerdict verdict;
        int step = 0;
        for (const double r : c.residuals) {
            verdict.beforeFlow();
            noteStepResidual(r, 6);
            verdict.afterFlow();
            verdict.endStep(++step);
        }
        EXPECT_FALSE(verdict.endRun(false));
        EXPECT_EQ(lastFlowOutcome(), FlowOutcome::Running);
        const std::string text = log();
        EXPECT_TRUE(contains(text, c.said)) << text;
        EXPECT_TRUE(contains(text, c.end)) << text;
        EXPECT_EQ(occurrences(text, "far above its criterion"), c.far > 0 ? 1 : 0) << text;
        EXPECT_EQ(lastSedimentFlowSummary().farSteps, c.far);
        if (c.far == 0) {
            EXPECT_FALSE(contains(text, "far above")) << text;
        }
        if (c.residuals.size() > 2 && c.residuals[0] < 1e3 && c.far > 0) {
            // The first step above the criterion keeps its own line.
            EXPECT_TRUE(contains(text, "Step 1: the flow of the step ended with the largest residual")) << text;
        }
    }
    resetFlowOutcome();
}

// The watch says a cycle of the roughness or of the bed-form height at a
// tenth of the wet bed cells or more, held for three steps; not a growth, a
// single jump, a ripple of a few per cent, a cycle of two steps or one at a
// twentieth of the cells.
TEST_F(RoughnessCycle, SaysATwoStepCycleAndNothingElse) {
    constexpr int Cells = 20;
    std::vector<double> roughness(Cells + 1), height(Cells + 1);
    std::vector<int> bottom(Cells + 1, 1);
    bottom[0] = 0;
    double* const keptRoughness = Broughness;
    double* const keptHeight = Bformheight;
    int* const keptBottom = Bcellb;
    const int keptCount = NoBedCells;
    Broughness = roughness.data();
    Bformheight = height.data();
    Bcellb = bottom.data();
    NoBedCells = Cells;
    auto flip = [](int step) { return step % 2 == 0; };
    const struct {
        const char* name;
        std::function<double(int, int)> roughness, height;  // (step, bed cell)
        bool said;
    } cases[] = {
        {"roughness and dunes flip at every cell", [&](int s, int) { return flip(s) ? 0.13 : 0.0012; },
         [&](int s, int) { return flip(s) ? 0.3 : 0.0; }, true},
        {"the dunes alone flip", [](int, int) { return 0.02; }, [&](int s, int) { return flip(s) ? 0.2 : 0.01; },
         true},
        {"two of twenty cells flip", [&](int s, int b) { return b <= 2 && flip(s) ? 0.13 : 0.0012; },
         [](int, int) { return 0.0; }, true},
        {"one of twenty cells flips", [&](int s, int b) { return b == 1 && flip(s) ? 0.13 : 0.0012; },
         [](int, int) { return 0.0; }, false},
        {"growing dunes", [](int s, int) { return 0.001 * (1 << s); }, [](int s, int) { return 0.01 * s; }, false},
        {"one jump and back", [](int s, int) { return s == 3 ? 0.13 : 0.0012; }, [](int, int) { return 0.0; },
         false},
        {"a ripple of a few per cent", [&](int s, int) { return flip(s) ? 0.027 : 0.025; },
         [&](int s, int) { return flip(s) ? 0.06 : 0.058; }, false},
        {"up, down and up again, then steady",
         [](int s, int) { return s >= 4 && (s % 2 == 0 || s >= 6) ? 0.13 : 0.0012; }, [](int, int) { return 0.0; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("ravavu");
        RoughnessCycleWatch watch;
        for (int step = 1; step <= 10; ++step) {
            for (int b = 1; b <= Cells; ++b) {
                roughness[b] = c.roughness(step, b);
                height[b] = c.height(step, b);
            }
            watch.afterStep(step);
        }
        watch.endRun();
        EXPECT_EQ(watch.said(), c.said);
        EXPECT_EQ(occurrences(log(), "Warning: the bed roughness alternates from step to step"), c.said ? 1 : 0)
            << log();
        EXPECT_EQ(contains(log(), "Bed roughness: it alternated from step to step in "), c.said) << log();
    }
    Broughness = keptRoughness;
    Bformheight = keptHeight;
    Bcellb = keptBottom;
    NoBedCells = keptCount;
}

// The end of a run whose bed roughness comes from the bed says which step
// carried how much, with the roughness's moves from step to step; nothing
// where the roughness is the user's (F 90 0, 1) or settled after the first
// step (moves below 1 %).
TEST_F(StepLoads, SaysTheLoadOfTheStepsWhileTheBedRoughnessMoves) {
    constexpr int Cells = 4;
    std::vector<double> roughness(Cells + 1);
    std::vector<int> bottom(Cells + 1, 1);
    bottom[0] = 0;
    bottom[Cells] = 0;  // a dry bed cell: its roughness does not count
    double* const keptRoughness = Broughness;
    int* const keptBottom = Bcellb;
    const int keptCount = NoBedCells;
    Broughness = roughness.data();
    Bcellb = bottom.data();
    NoBedCells = Cells;
    // Five steps; the sand that leaves in each, and the roughness each sets.
    const double loads[5] = {20, 40, 20, 15, 5};
    const struct {
        const char* name;
        int f90;
        std::function<double(int, int)> roughness;  // (step, bed cell)
        const char* said;                            // nullptr: nothing
    } cases[] = {
        {"dunes growing, then settling", 6,
         [](int s, int b) { return b == Cells ? 1.0 * s : 0.01 * (s < 4 ? s : 3.0 + 0.002 * s); },
         "from step to step it moved by up to 100 % (step 2), in the last step by up to 0.0665 %; step 1 carried "
         "20 kg out (20 % of the 100 kg that left), step 2 the most, 40 kg (40 %), the last (step 5) 5 kg (5 %)"},
        {"the grain roughness, settled after step 1", 2, [](int s, int) { return s == 1 ? 0.02 : 0.003; },
         "from step to step it moved by up to 85 % (step 2), in the last step by up to 0 %"},
        {"settled from the first step", 4, [](int, int b) { return 0.001 * b; }, nullptr},
        {"moves of half a per cent", 3, [](int s, int) { return 0.01 * (1 + 0.005 * s); }, nullptr},
        {"the user's bedrough", 1, [](int s, int) { return 0.01 * s; }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("ravavu");
        Fint(90) = c.f90;
        Freal(17) = 60;
        SedOutflowMass = 0;
        StepLoadWatch watch;
        for (int step = 1; step <= 5; ++step) {
            for (int b = 1; b <= Cells; ++b) roughness[b] = c.roughness(step, b);
            watch.afterStep(step);
            SedOutflowMass += loads[step - 1];  // the step's books, after the watch
        }
        watch.endRun();
        const std::string text = log();
        if (!c.said) {
            EXPECT_FALSE(contains(text, "Load of the steps")) << text;
            continue;
        }
        EXPECT_EQ(occurrences(text, "Load of the steps: the bed roughness of F 90 " + std::to_string(c.f90) +
                                        " follows the flow of the step before"),
                  1)
            << text;
        EXPECT_TRUE(contains(text, "depends on the time step (F 33, 60 s)")) << text;
        EXPECT_TRUE(contains(text, c.said)) << text;
    }
    Broughness = keptRoughness;
    Bcellb = keptBottom;
    NoBedCells = keptCount;
    SedOutflowMass = 0;
}

}  // namespace step_flow_verdict_unit_test
}  // namespace
