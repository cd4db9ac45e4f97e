// The status line a window run ends with: its verdict as the log gives it.
#include "support/case_folder.h"

#include "core/model/flow_outcome.h"
#include "gui/main/run_verdict.h"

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
