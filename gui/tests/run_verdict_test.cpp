// The status line a window run ends with: its verdict as the log gives it.
#include "support/case_folder.h"

#include "core/model/flow_outcome.h"
#include "core/model/case_params.h"
#include "core/morphology/step_flow_verdict.h"
#include "gui/main/run_verdict.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {
using RunVerdictTest = CaseFolderTest;

TEST_F(RunVerdictTest, TheOutcomeWithTheLogsOwnLine) {
    writeFile("ravavu",
              "In kread\nSolution not converged after 10 iterations, largest residual 2.0e-01 for equation 4\n"
              "have written output files\nSolution not converged after 30 iterations, largest residual "
              "1.5e-02 for equation 5\nError in continuity, WaterSolve. Defect = 12.000000 l/s\n");
    const struct {
        FlowOutcome outcome;
        const char* verdict;
    } cases[] = {
        {FlowOutcome::Converged, "Solution converged"},
        {FlowOutcome::NotConverged,
         "Solution not converged after 30 iterations, largest residual 1.5e-02 for equation 5 (k)"},
        {FlowOutcome::StoppedOnError, "Error in continuity, WaterSolve. Defect = 12.000000 l/s"},
        {FlowOutcome::Diverged, "Solution diverged"},
        {FlowOutcome::Completed, "All time steps computed"},
        {FlowOutcome::Running, ""},
        {FlowOutcome::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        resetFlowOutcome();
        recordFlowOutcome(c.outcome);
        EXPECT_EQ(runVerdictText(), c.verdict);
    }
    resetFlowOutcome();
    recordHalt(40, "Bug in grid found");
    EXPECT_EQ(runVerdictText(), "Halted: Bug in grid found");
    resetFlowOutcome();
}

// A sediment run's verdict says how the flow of its steps went: how many
// ended above F 54, the first of them with its equation named as the panel
// names it, and the surface updates; a flow run begun since makes it stale.
TEST_F(RunVerdictTest, ASedimentRunSaysHowTheFlowOfItsStepsWent) {
    const struct {
        const char* name;
        std::vector<std::pair<double, int>> steps;  // each step's largest residual and equation
        int surfaceDueAt;                            // the step an update was due and made (0: none)
        const char* verdict;
    } cases[] = {
        {"every step below", {{1e-4, 1}, {2e-4, 4}}, 0,
         "All time steps computed. Flow of the sediment steps: all 2 ended below F 54 (0.001)"},
        {"two of three above", {{1e-4, 1}, {0.21, 5}, {0.5, 6}}, 2,
         "All time steps computed. Flow of the sediment steps: 2 of 3 ended above F 54 (0.001), the first step 2 "
         "with 2.10e-01 for equation 5 (k); the surface was updated in 1 of the 1 steps it was due"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Freal(54) = 0.001;
        resetFlowOutcome();
        StepFlowVerdict verdict;
        int step = 0;
        for (const auto& r : c.steps) {
            ++step;
            recordFlowOutcome(FlowOutcome::Running);  // each step's flow
            verdict.beforeFlow();
            noteStepResidual(r.first, r.second);
            if (step == c.surfaceDueAt) noteSurfaceDue(true, 1.0, "G 6");
            verdict.afterFlow();
            verdict.endStep(step);
        }
        verdict.endRun(false);
        recordFlowOutcome(FlowOutcome::Completed);
        EXPECT_EQ(runVerdictText(), c.verdict);
    }
    // A transient flow run afterwards has no sediment steps to speak of.
    recordFlowOutcome(FlowOutcome::Running);
    recordFlowOutcome(FlowOutcome::Completed);
    EXPECT_EQ(runVerdictText(), "All time steps computed");
    resetFlowOutcome();
    Freal(54) = 0;
}

// Only the log's last 64 kB are read: a long log costs nothing more.
TEST_F(RunVerdictTest, TheLastMatchingLineOfTheLogsTail) {
    std::string log = "Solution diverged at the start\n";
    log += std::string(200000, 'x') + "\n";
    log += "Solution diverged after 40 inner and 7 outer iterations\nhave written output files\n";
    writeFile("ravavu", log);
    EXPECT_EQ(lastLogLineStarting("Solution diverged"), "Solution diverged after 40 inner and 7 outer iterations");
    EXPECT_EQ(lastLogLineStarting("Solution converged"), "");
}
}  // namespace
