// The reason a fatal input error ends the program, as the windows show it:
// the core tells the notice the fatalLog message (or the status text) before
// the process ends with its code; after a plain fatalExit the box quotes the
// log's last paragraph.
#include "support/case_folder.h"

#include "core/model/exit_status.h"
#include "core/model/fatal_notice.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "gui/common/gui_thread.h"
#include "gui/main/fatal_notice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
using FatalNoticeTest = CaseFolderTest;

void printNotice(int code, const char* reason) {
    std::fprintf(stderr, "notice %d: %s|", code, reason ? reason : "(log)");
    std::fflush(stderr);
}

TEST_F(FatalNoticeTest, TheNoticeHearsTheReasonBeforeTheProcessEnds) {
    setFatalNotice(printNotice);
    EXPECT_EXIT(fatalLog(-7, "Error in control file: %s\n", "no grain sizes"),
                ::testing::ExitedWithCode(processStatus(-7)),
                "notice -7: Error in control file: no grain sizes\n\\|");
    EXPECT_EXIT(fatalExit(-5), ::testing::ExitedWithCode(processStatus(-5)), "notice -5: \\(log\\)\\|");
    setFatalNotice(nullptr);
    EXPECT_EXIT(fatalExit(-5), ::testing::ExitedWithCode(processStatus(-5)), "^$");
}

TEST_F(FatalNoticeTest, TheBoxQuotesTheReasonOrTheLogsLastParagraph) {
    logTruncate();
    EXPECT_EQ(fatalNoticeText(-7, "  Error: no grain sizes given \n"),
              "Error: no grain sizes given\n\nKOBRU ends with exit code 27; the log \"ravavu\" holds the details.");
    logPrintf("KOBRU output\nIn kread\n\nError in the S data sets:\n  line 3 has 2 values, needs 4\n\n\n");
    EXPECT_EQ(fatalNoticeText(-2, nullptr),
              "Error in the S data sets:\nline 3 has 2 values, needs 4\n\nKOBRU ends with exit code 22; the log "
              "\"ravavu\" holds the details.");
    logTruncate();
    EXPECT_EQ(fatalNoticeText(-2, nullptr).rfind("A fatal error ended the computation.", 0), 0u);
}

// A folder that cannot be written ends the run before its log is begun; an
// old "ravavu" left there is another run's: the box neither points to it nor
// quotes it.
TEST_F(FatalNoticeTest, WithoutThisRunsLogTheBoxNamesNone) {
    writeFile("ravavu", "KOBRU output of an earlier run\n\nError in the S data sets:\n  line 3\n");
    const std::string reason = "Error: cannot write in the case folder '/data/case': Permission denied";
    const std::string box = fatalNoticeText(WriteFailedExit, reason.c_str());
    EXPECT_EQ(box.rfind(reason + "\n\n", 0), 0u) << box;
    EXPECT_NE(box.find("folder you can write to"), std::string::npos) << box;
    EXPECT_EQ(box.substr(box.size() - 28), "KOBRU ends with exit code 6.") << box;
    EXPECT_EQ(box.find("ravavu"), std::string::npos) << box;
    EXPECT_EQ(fatalNoticeText(-2, nullptr), "A fatal error ended the computation.\n\nKOBRU ends with exit code 22.");
    EXPECT_EQ(fatalNoticeText(-8, "Error: no grain sizes given\n", true),
              "Error: no grain sizes given\n\nThe command stopped here (exit code 28 of the batch program); KOBRU and "
              "its windows stay open.");
}

void fatalInParallelLoop() {
#pragma omp parallel num_threads(2)
    fatalLog(-7, "in a parallel loop\n");
}

// Inside runCatchingFatal a fatal end of the core stops the command: the log
// has the reason, the run flags go back, the status line says so, and the
// process goes on. Outside it, and inside a parallel loop (which an exception
// cannot leave), the process ends with the code as before.
TEST_F(FatalNoticeTest, AWindowCommandStopsAtAFatalErrorTheProgramGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    installFatalEscape();
    RunState = 0;
    SedimentRunActive = 0;
    bool after = false;
    const bool ran = runCatchingFatal([&] {
        RunState = 2;
        SedimentRunActive = 1;
        fatalLog(-8, "Error in input data: %s\n", "no grain sizes");
        after = true;
    });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(after);
    EXPECT_EQ(RunState.load(), 0);
    EXPECT_EQ(SedimentRunActive.load(), 0);
    EXPECT_EQ(StatusText.get(), "Command stopped on an error (code 28), see the log 'ravavu' ");
    EXPECT_NE(readFile("ravavu").find("Error in input data: no grain sizes\n"), std::string::npos);
    // A second one in the same thread, by fatalExit and fatalStatus.
    EXPECT_FALSE(runCatchingFatal([] { fatalExit(-5); }));
    EXPECT_FALSE(runCatchingFatal([] { fatalStatus(-3, "cannot open file 'ravavu' "); }));
    EXPECT_TRUE(runCatchingFatal([] {}));

    EXPECT_EXIT(fatalLog(-7, "outside a command\n"), ::testing::ExitedWithCode(processStatus(-7)), "");
    EXPECT_EXIT(runCatchingFatal(fatalInParallelLoop), ::testing::ExitedWithCode(processStatus(-7)), "");
    setFatalEscape(nullptr);
}

TEST_F(FatalNoticeTest, TheStoppedCommandsBoxSaysTheProgramGoesOn) {
    logTruncate();
    EXPECT_EQ(fatalNoticeText(-8, "Error: no grain sizes given\n", true),
              "Error: no grain sizes given\n\nThe command stopped here (exit code 28 of the batch program); KOBRU and "
              "its windows stay open. The log \"ravavu\" holds the details.");
}
}  // namespace

