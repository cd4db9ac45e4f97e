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

// The line is the verdict, the notice every line the log ends the run with
// (as kobru_run's log ends it), the box every status but 0.
TEST_F(StartupVerdictTest, LineStatusAndBoxByHowTheRunEnded) {
    const struct {
        const char* name;
        bool completed;
        int letters;
        FlowOutcome outcome;
        // A lost file leaves the line at "Solution converged" but raises the status from 0 to 6
        // and brings up the box.
        bool fileLost;
        // Gives the line when the run ended early: " Error in array allocation       " comes back
        // without its outer blanks, in place of the longer sentence in the log. The converged row
        // sets a status text too, but its line comes from the log.
        const char* status;  // StatusText the run left
        // The notice starts at the line that states the end: "Surface settled at iteration 5" and
        // "Iter: 3" come before it and are left out, and the blank line in the diverged row is
        // dropped. With an empty log, as after all time steps, the line still has to come out.
        const char* log;     // lines the run logged
        int exitStatus;
        const char* line;
        const char* lines;             // the notice's lines after its head
        // For the vanished diagonal, the box has to combine two log lines: cell 7 stands in
        // "Cap(7)", and i = 9, j = 4 in the bed level line after it.
        std::vector<const char*> box;  // parts of the box; empty: none
    } cases[] = {
        {"converged", true, 2, FlowOutcome::Converged, false, " Initial run finished       ",
         "Surface settled at iteration 5\nSolution converged\nhave written output files\n", 0, "Solution converged",
         "Solution converged\nhave written output files", {}},
        {"not converged", true, 2, FlowOutcome::NotConverged, false, "",
         "Iter: 50, Resid: 1\nSolution not converged after 50 iterations, largest residual 8.56e+02 for equation 6\n"
         "The residual of equation 6 is largest in cell 395\nThe water surface (F 36 0 with G 6) was not updated\n",
         3, "Solution not converged after 50 iterations, largest residual 8.56e+02 for equation 6",
         "Solution not converged after 50 iterations, largest residual 8.56e+02 for equation 6\n"
         "The residual of equation 6 is largest in cell 395\nThe water surface (F 36 0 with G 6) was not updated",
         {"The start-up run did not converge:", "largest in cell 395", "was not updated",
          "kobru_run ends this run with status 3"}},
        {"stopped by the user", true, 2, FlowOutcome::StoppedByUser, false, "",
         "Run stopped by the user at iteration 243, time 0.000000 s\n", 0,
         "Run stopped by the user at iteration 243, time 0.000000 s",
         "Run stopped by the user at iteration 243, time 0.000000 s", {}},
        {"all time steps", true, 3, FlowOutcome::Completed, false, "", "", 0, "All time steps computed",
         "All time steps computed", {}},
        {"diverged", true, 2, FlowOutcome::Diverged, false, "",
         "Max residual is 1e+30\nSolution diverged after 40 inner and 7 outer iterations\n\nThe flow diverged at "
         "iteration 7: lower the relaxation\n",
         4, "Solution diverged after 40 inner and 7 outer iterations",
         "Solution diverged after 40 inner and 7 outer iterations\nThe flow diverged at iteration 7: lower the "
         "relaxation",
         {"The start-up run stopped on an error:", "The flow diverged at iteration 7: lower the relaxation",
          "kobru_run ends this run with status 4"}},
        {"diagonal vanished", true, 2, FlowOutcome::StoppedOnError, false, "",
         "Iter: 3\nError 4, Cap(7) = 0.000000e+00\nBed level: -1.0e+00b = 2, i = 9, j = 4\nWater level: 1.0e+00\n", 4,
         "Error 4, Cap(7) = 0.000000e+00",
         "Error 4, Cap(7) = 0.000000e+00\nBed level: -1.0e+00b = 2, i = 9, j = 4\nWater level: 1.0e+00",
         {"in cell 7 (grid column i = 9, j = 4)", "status 4"}},
        {"a file lost", true, 2, FlowOutcome::Converged, true, "",
         "Solution converged\nError writing file 'result.end': No space left on device\n", 6, "Solution converged",
         "Solution converged\nError writing file 'result.end': No space left on device",
         {"The start-up run could not write every file:", "status 6"}},
        {"ended early", false, 1, FlowOutcome::None, false, " Error in array allocation       ",
         "Error in allocation of arrays. The array size is probably\n", 2, "Error in array allocation",
         "Error in array allocation",
         {"The start-up run ended early:", "status 2", "the log \"ravavu\" holds the details"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing lines left by the row before could otherwise be taken for the end of this run.
        logTruncate();
        logPrintf("%s", c.log);
        // The window's own lines are no part of the run's end.
        logPrintf("Window: 12:00:00 Grid editor: done\n");
        // Without this the failure recorded for "a file lost" would carry over into "ended early",
        // which expects status 2.
        clearWriteFailures();
        if (c.fileLost) recordWriteFailure();
        StartupRunCompleted = c.completed ? 1 : 0;
        StartupRunLetters = c.letters;
        // The outcome of the row before is cleared first, so that the new one is not recorded on
        // top of it.
        resetFlowOutcome();
        recordFlowOutcome(c.outcome);
        StatusText.set(c.status);

        const StartupVerdict v = startupVerdict();
        EXPECT_EQ(v.status, c.exitStatus);
        // Window and batch program must report the same number for the same state, so the verdict
        // is held against startupRunStatus as well as against the table.
        EXPECT_EQ(v.status, startupRunStatus()) << "kobru_run's rule";
        EXPECT_EQ(v.line, c.line);
        EXPECT_EQ(v.lines, c.lines);
        // Converged and stopped runs share status 0, so for a stop the notice says in words what
        // happened and gives no number.
        if (c.outcome == FlowOutcome::StoppedByUser)
            EXPECT_EQ(v.notice, std::string("Start-up run stopped by the user, not converged (results as at the stop): ") +
                                    c.lines)
                << "no status the batch program gives to a converged run";
        else
            EXPECT_EQ(v.notice, "Start-up run (kobru_run status " + std::to_string(c.exitStatus) + "): " + c.lines);
        // Checked in both directions: a row without parts, such as "stopped by the user", demands
        // that there is no box, which the search for parts alone would miss.
        EXPECT_EQ(v.box.empty(), c.box.empty()) << v.box;
        for (const char* part : c.box) EXPECT_NE(v.box.find(part), std::string::npos) << part << "\n" << v.box;
        if (!c.box.empty()) {
            EXPECT_NE(v.box.find(c.lines), std::string::npos) << "the log's lines as they are";
        }
    }
    // The fixture is a plain alias of CaseFolderTest with no TearDown of its own, so the globals
    // changed by the rows are put back here. The loop holds only EXPECTs, so a failed check does
    // not skip this.
    clearWriteFailures();
    resetFlowOutcome();
    StartupRunCompleted = 0;
    StartupRunLetters = 0;
    StatusText.set("");
}
}  // namespace
