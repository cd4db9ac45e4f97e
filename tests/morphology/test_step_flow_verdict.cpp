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
// counted apart at the end, with the largest; a run most of whose steps moved
// their sand on such flows ends not converged, with the steps.
TEST_F(StepFlowVerdictRule, StepsFarAboveTheCriterionAreCountedAndTheLargestNamed) {
    const struct {
        const char* name;
        std::vector<double> residuals;  // one block group a step, equation 6
        int far;
        const char* said;   // the first step's line
        const char* end;    // the summary's part on those steps
        const char* notConverged;  // the end line's words on them, when most of the steps carried them
        std::vector<double> moves = {};  // of the bed roughness (F 90 4) the flow of each step met
        int f103 = 0;
    } cases[] = {
        {"settled steps above the criterion", {5.5, 0.4, 1.2}, 0,
         "Step 1: the flow of the step ended with the largest residual 5.50e+00 (equation 6), above its criterion "
         "F 54 (0.002), at the end of its inner iterations (F 33)",
         "the flow of 3 of 3 steps ended above F 54 (0.002), the last (step 3) with 1.20e+00 for equation 6; no "
         "update",
         nullptr},
        {"far above from the first step", {8.9e5, 65, 2.1e3, 4.0e4}, 3,
         "Step 1: the flow of the step ended with the largest residual 8.90e+05 (equation 6), far above its "
         "criterion F 54 (0.002): at 1000 or more",
         "the last (step 4) with 4.00e+04 for equation 6; 3 of them far above it (a residual of 1000 or more, a flow "
         "the sand cannot be moved by), the largest at step 1 with 8.90e+05 for equation 6; no update",
         "Solution not converged: the sand of 3 of the 4 steps moved on a flow far above F 54 (a residual of 1000 or "
         "more, the equations that many times their own scale out of balance), the first step 1, the last step 4, "
         "the largest at step 1 with 8.90e+05 for equation 6: give the steps 30 inner iterations (F 33 30 30), "
         "which take the flow of a step like step 4 below that\n"},
        {"far above later, the first step said as above", {2.0, 3.0e3, 1.0e3}, 2,
         "Step 2: the flow of the step ended with the largest residual 3.00e+03 (equation 6), far above",
         "2 of them far above it (a residual of 1000 or more, a flow the sand cannot be moved by), the largest at "
         "step 2 with 3.00e+03 for equation 6",
         "Solution not converged: the sand of 2 of the 3 steps moved on a flow far above F 54"},
        {"far above on a bed roughness that moved by more than a fifth under such a flow",
         {8.9e5, 65, 2.1e3, 4.0e4}, 3, "Step 1: the flow of the step ended with the largest residual 8.90e+05",
         "3 of them far above it",
         "the largest at step 1 with 8.90e+05 for equation 6: the bed roughness of F 90 4 that the flow of step 3 "
         "met had moved by up to 30 % from the step before's, so the flow of each step meets another bed; F 103 2 "
         "(the bed-form height relaxed in time) lets the bed forms grow at the rate sand moves through them\n",
         {0.1, 0.5, 0.3, 0.05}},
        {"the same moves under F 103 2: the inner iterations", {8.9e5, 65, 2.1e3, 4.0e4}, 3,
         "Step 1: the flow of the step ended with the largest residual 8.90e+05", "3 of them far above it",
         "the largest at step 1 with 8.90e+05 for equation 6: give the steps 30 inner iterations (F 33 30 30)",
         {0.1, 0.5, 0.3, 0.05}, 2},
        {"a step that is not a number is far above", {0.5, std::nan("")}, 1,
         "Step 2: the flow of the step ended with the largest residual nan (equation 6), far above",
         "1 of them far above it", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("ravavu");
        recordFlowOutcome(FlowOutcome::Running);
        Fint(33, 2) = 3;
        Freal(17) = 30;
        Fint(90) = c.moves.empty() ? 0 : 4;
        Fint(103) = c.f103;
        StepFlowVerdict verdict;
        int step = 0;
        for (const double r : c.residuals) {
            if (!c.moves.empty()) verdict.noteRoughnessMove(c.moves[step]);
            verdict.beforeFlow();
            noteStepResidual(r, 6);
            verdict.afterFlow();
            verdict.endStep(++step);
        }
        EXPECT_EQ(verdict.endRun(false), c.notConverged != nullptr);
        EXPECT_EQ(lastFlowOutcome(), c.notConverged ? FlowOutcome::NotConverged : FlowOutcome::Running);
        const std::string text = log();
        if (c.notConverged) {
            EXPECT_TRUE(contains(text, c.notConverged)) << text;
        } else {
            EXPECT_FALSE(contains(text, "Solution not converged")) << text;
        }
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

// The end line of a run whose surface never moved, or whose flow never came
// back below the update's limit after its last update, names the cause the
// run measured and what to change: a limit below F 54, where a step's flow
// stops; a start on a surface that is not the flow's (not in a run continued
// from 'bedres', whose flow was computed on its surface); a bed roughness that
// alternates, or moved by more than a fifth without F 103 2; too few inner
// iterations (with the number that takes such a step below the limit); a flow
// that stopped falling above the limit. Steps of 3 inner iterations (F 33 30
// 3) unless a row gives more; the limit G 6's 1.0; updates due at steps 2
// and 4.
TEST_F(StepFlowVerdictRule, TheCauseOfAFlowThatDidNotSettleIsNamedWithWhatToChange) {
    // A step's inner iterations: their residuals, and whether the due update was made.
    struct Step {
        std::vector<double> residuals;
        int surface;  // 0 none due, 1 due and made, -1 due and skipped
    };
    auto falling = [](double first, double rate, int n) {
        std::vector<double> r;
        for (int k = 0; k < n; ++k) r.push_back(first * std::pow(rate, k));
        return r;
    };
    const std::vector<double> noisy = {7.9, 15.0, 8.3};
    const struct {
        const char* name;
        std::vector<Step> steps;
        double limit;
        RunStartSurface start;
        double roughnessMove;  // of every step's roughness, after the first
        bool cycled;
        int f103;
        const char* line;  // nullptr: the run is not judged
    } cases[] = {
        {"every update made", {{noisy, 0}, {{0.5, 0.4, 0.3}, 1}, {noisy, 0}, {{0.9, 0.6, 0.5}, 1}}, 1.0, {}, 0, false,
         0, nullptr},
        {"the limit below F 54", {{noisy, 0}, {{0.01, 0.004, 0.0015}, -1}, {noisy, 0}, {{0.02, 0.006, 0.0018}, -1}},
         1e-4, {}, 0, false, 0,
         "against 0.0001 (G 6). The flow of a step stops iterating at its criterion F 54 (0.002) or at its last "
         "inner iteration (F 33), here with residuals up to 1.80e-03, and the limit of the update, 0.0001 (G 6), "
         "lies below F 54: raise G 6's fifth value to 0.005\n"},
        {"the start surface", {{noisy, 0}, {noisy, -1}, {noisy, 0}, {noisy, -1}}, 1.0, {true, false, false, 0.1835, 1, 1},
         0, false, 0,
         "The flow does not settle: the surface of this grid is not the flow's: the flow the run started from asks "
         "for another surface (0.1835 m at grid point (1, 1)); a run that continues a flow run starts on that run's "
         "surface, \"koosurf.t\" (letter H writes it)\n"},
        {"a run continued from bedres: its flow was computed on its surface",
         {{noisy, 0}, {noisy, -1}, {noisy, 0}, {noisy, -1}}, 1.0, {true, false, true, 0.2316, 1, 7}, 0, false, 0,
         "against 1 (G 6). The flow of a step does not get below the limit in its 3 inner iterations"},
        {"the roughness alternates", {{noisy, 0}, {noisy, -1}, {noisy, 0}, {noisy, -1}}, 1.0, {}, 0, true, 0,
         "The flow does not settle: the bed roughness alternates from step to step (said above); F 103 2 (the "
         "bed-form height relaxed in time) damps it\n"},
        {"the roughness moves", {{noisy, 0}, {noisy, -1}, {noisy, 0}, {noisy, -1}}, 1.0, {}, 0.908, false, 0,
         "The flow does not settle: the bed roughness of F 90 4 that the flow of step 4 met had moved by up to 90.8 % "
         "from the step before's, so the flow of each step meets another bed; F 103 2 (the bed-form height relaxed "
         "in time) lets the bed forms grow at the rate sand moves through them\n"},
        {"the roughness moves under F 103 2: too few iterations",
         {{noisy, 0}, {noisy, -1}, {noisy, 0}, {noisy, -1}}, 1.0, {}, 0.908, false, 2,
         "The flow of a step does not get below the limit in its 3 inner iterations (F 33's second value; too few "
         "to tell how fast it falls): give the steps 30 (F 33 30 30)\n"},
        {"ten iterations, still falling",
         {{noisy, 0}, {falling(13, 0.78, 10), -1}, {noisy, 0}, {falling(13.5, 0.78, 10), -1}}, 1.0, {}, 0, false, 0,
         "The flow of a step does not get below the limit in its 10 inner iterations (F 33's second value; at the "
         "end of step 4 it fell by a factor 0.78 an iteration, to 1.44e+00): give the steps 20 (F 33 30 20)\n"},
        {"ten iterations, no longer falling",
         {{noisy, 0}, {falling(2.1, 0.99, 10), -1}, {noisy, 0}, {falling(2.2, 0.99, 10), -1}}, 1.0, {}, 0, false, 0,
         "The flow of step 4 stopped falling at 2.01e+00 in its 10 inner iterations (F 33), above the limit of the "
         "update, 1 (G 6): raise G 6's fifth value to 5, above the residuals the steps end with\n"},
        {"back below the limit after the update", {{noisy, 0}, {{0.5, 0.4, 0.3}, 1}, {noisy, 0}, {{3, 2, 0.9}, 0}},
         1.0, {}, 0, false, 0, nullptr},
        {"never back after the update", {{noisy, 0}, {{0.5, 0.4, 0.3}, 1}, {{300, 900, 200}, 0}, {noisy, 0}}, 1.0,
         {true, false, false, 0.2, 1, 1}, 0, false, 0,
         "Solution not converged: the flow of the sediment run did not come back below the limit of the update of "
         "the water surface, 1 (G 6), after the update at step 2: the flow of none of the 2 steps after it got there "
         "(the lowest residual 7.90e+00, the last step, 4, ended with 8.30e+00 for equation 6), and no later update "
         "could be made. The flow of a step does not get below the limit in its 3 inner iterations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("ravavu");
        recordFlowOutcome(FlowOutcome::Running);
        Fint(33, 2) = static_cast<int>(c.steps[1].residuals.size());
        Freal(17) = 30;
        Fint(90) = 4;
        Fint(103) = c.f103;
        StepFlowVerdict verdict;
        verdict.setStart(c.start);
        int step = 0;
        for (const Step& s : c.steps) {
            ++step;
            verdict.beforeFlow();
            for (const double r : s.residuals) noteStepResidual(r, 6);
            if (s.surface != 0) noteSurfaceDue(s.surface > 0, c.limit, "G 6");
            verdict.afterFlow();
            verdict.endStep(step);
            verdict.noteRoughnessMove(c.roughnessMove);
        }
        EXPECT_EQ(verdict.endRun(c.cycled), c.line != nullptr);
        const std::string text = log();
        if (!c.line) {
            EXPECT_FALSE(contains(text, "Solution not converged")) << text;
            EXPECT_EQ(lastFlowOutcome(), FlowOutcome::Running);
            continue;
        }
        EXPECT_EQ(lastFlowOutcome(), FlowOutcome::NotConverged);
        EXPECT_TRUE(contains(text, c.line)) << text;
        // One line, the log's last.
        EXPECT_EQ(occurrences(text, "Solution not converged"), 1) << text;
        EXPECT_EQ(text.rfind("Solution not converged"), text.rfind('\n', text.size() - 2) + 1) << text;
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
