// The start-up run's verdict from the state it left, as the main window shows
// it (the window itself on the real core: startup_verdict_wx_test.cpp): the
// line, the batch program's status and the box of an error.
#include "support/case_folder.h"

#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/run_state.h"
#include "core/run/run_control.h"
#include "gui/main/startup_verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using StartupVerdictTest = CaseFolderTest;

TEST_F(StartupVerdictTest, LineStatusAndBoxByHowTheRunEnded) {
    const struct {
        const char* name;
        bool completed;
        int letters;
        FlowOutcome outcome;
        bool fileLost;
        const char* status;  // StatusText the run left
        const char* log;     // lines the run logged
        int exitStatus;
        const char* line;
        std::vector<const char*> box;  // parts of the box; empty: none
    } cases[] = {
        {"converged", true, 2, FlowOutcome::Converged, false, " Initial run finished       ", "Solution converged\n", 0,
         "Solution converged", {}},
        {"not converged", true, 2, FlowOutcome::NotConverged, false, "",
         "Solution not converged after 50 iterations, largest residual 8.56e+02 for equation 6\n", 3,
         "Solution not converged after 50 iterations, largest residual 8.56e+02 for equation 6 (epsilon)", {}},
        {"stopped by the user", true, 2, FlowOutcome::StoppedByUser, false, "",
         "Run stopped by the user at iteration 243, time 0.000000 s\n", 0,
         "Run stopped by the user at iteration 243, time 0.000000 s", {}},
        {"all time steps", true, 3, FlowOutcome::Completed, false, "", "", 0, "All time steps computed", {}},
        {"diverged", true, 2, FlowOutcome::Diverged, false, "",
         "Max residual is 1e+30\nSolution diverged after 40 inner and 7 outer iterations\n", 4,
         "Solution diverged after 40 inner and 7 outer iterations",
         {"The start-up run stopped on an error:", "relaxation on K 3", "kobru_run ends this run with status 4"}},
        {"diagonal vanished", true, 2, FlowOutcome::StoppedOnError, false, "",
         "Error 4, Cap(7) = 0.000000e+00\nBed level: -1.0e+00b = 2, i = 9, j = 4\nWater level: 1.0e+00\n", 4,
         "Error 4, Cap(7) = 0.000000e+00", {"in cell 7 (grid column i = 9, j = 4)", "status 4"}},
        {"a file lost", true, 2, FlowOutcome::Converged, true, "",
         "Solution converged\nError writing file 'result.end': No space left on device\n", 6,
         "Solution converged; Error writing file 'result.end': No space left on device",
         {"The start-up run could not write every file:", "status 6"}},
        {"ended early", false, 1, FlowOutcome::None, false, " Error in array allocation       ",
         "Error in allocation of arrays. The array size is probably\n", 2, "Error in array allocation",
         {"The start-up run ended early:", "status 2", "the log \"ravavu\" holds the details"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logTruncate();
        logPrintf("%s", c.log);
        clearWriteFailures();
        if (c.fileLost) recordWriteFailure();
        StartupRunCompleted = c.completed ? 1 : 0;
        StartupRunLetters = c.letters;
        resetFlowOutcome();
        recordFlowOutcome(c.outcome);
        StatusText.set(c.status);

        const StartupVerdict v = startupVerdict();
        EXPECT_EQ(v.status, c.exitStatus);
        EXPECT_EQ(v.status, startupRunStatus()) << "kobru_run's rule";
        EXPECT_EQ(v.line, c.line);
        if (c.outcome == FlowOutcome::StoppedByUser)
            EXPECT_EQ(v.notice, std::string("Start-up run stopped by the user, not converged (results as at the stop): ") +
                                    c.line)
                << "no status the batch program gives to a converged run";
        else
            EXPECT_EQ(v.notice, "Start-up run (kobru_run status " + std::to_string(c.exitStatus) + "): " + c.line);
        EXPECT_EQ(v.box.empty(), c.box.empty()) << v.box;
        for (const char* part : c.box) EXPECT_NE(v.box.find(part), std::string::npos) << part << "\n" << v.box;
        if (!c.box.empty()) {
            EXPECT_NE(v.box.find(c.line), std::string::npos) << "the log's line as it is";
        }
    }
    clearWriteFailures();
    resetFlowOutcome();
    StartupRunCompleted = 0;
    StartupRunLetters = 0;
    StatusText.set("");
}
}  // namespace
