// The status line a window run ends with: its verdict as the log gives it.
#include "support/case_folder.h"

#include "core/model/flow_outcome.h"
#include "core/model/case_params.h"
#include "core/morphology/step_flow_verdict.h"
#include "core/model/log.h"
#include "gui/main/run_verdict.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {
using RunVerdictTest = CaseFolderTest;

// By the outcome, the log's lines from its verdict to its end (the windows'
// own lines and blank ones left out); the run a window command started
// begins after its "started" notice.
TEST_F(RunVerdictTest, TheOutcomeWithTheLogsOwnLines) {
    logTruncate();
    logPrintf("In kread\nSolution not converged after 10 iterations, largest residual 2.0e-01 for equation 4\n"
              "have written output files\nWindow: 12:00:00 Water flow: started\n"
              "Solution not converged after 30 iterations, largest residual 1.5e-02 for equation 5\n"
              "The residual of equation 5 is largest in cell 12\n\nWindow: 12:00:05 Save result: done\n"
              "Error in continuity, WaterSolve. Defect = 12.000000 l/s\nThe flow stopped on continuity: give the "
              "groups the same discharge\n");
    const struct {
        FlowOutcome outcome;
        const char* verdict;
    } cases[] = {
        {FlowOutcome::Converged, "Solution converged"},
        {FlowOutcome::NotConverged,
         "Solution not converged after 30 iterations, largest residual 1.5e-02 for equation 5\n"
         "The residual of equation 5 is largest in cell 12\nError in continuity, WaterSolve. Defect = 12.000000 l/s\n"
         "The flow stopped on continuity: give the groups the same discharge"},
        {FlowOutcome::StoppedOnError,
         "Error in continuity, WaterSolve. Defect = 12.000000 l/s\nThe flow stopped on continuity: give the groups "
         "the same discharge"},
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
    EXPECT_EQ(runVerdictText(), "Error in continuity, WaterSolve. Defect = 12.000000 l/s\nThe flow stopped on "
                                "continuity: give the groups the same discharge\nHalted at pause point 40: Bug in grid "
                                "found");
    resetFlowOutcome();
}

// A sediment run's verdict says how the flow of its steps went in the log's
// own summary line: the last step above F 54, as the log names it.
TEST_F(RunVerdictTest, ASedimentRunSaysHowTheFlowOfItsStepsWent) {
    const struct {
        const char* name;
        std::vector<std::pair<double, int>> steps;  // each step's largest residual and equation
        int surfaceDueAt;                            // the step an update was due and made (0: none)
        const char* verdict;                         // its start
        const char* names;                           // the step it names
    } cases[] = {
        {"every step below", {{1e-4, 1}, {2e-4, 4}}, 0,
         "All time steps computed\nFlow of the sediment steps: the flow of 0 of 2 steps ended above F 54 (0.001)",
         "the last (step 2)"},
        {"two of three above", {{1e-4, 1}, {0.21, 5}, {0.5, 6}}, 2,
         "All time steps computed\nFlow of the sediment steps: the flow of 2 of 3 steps ended above F 54 (0.001)",
         "the last (step 3) with 5.00e-01 for equation 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logTruncate();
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
        const std::string text = runVerdictText();
        EXPECT_EQ(text.rfind(c.verdict, 0), 0u) << text;
        EXPECT_NE(text.find(c.names), std::string::npos) << text;
        EXPECT_EQ(text.find("the first step"), std::string::npos) << text;
    }
    // A transient flow run afterwards has no sediment steps to speak of.
    logTruncate();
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
