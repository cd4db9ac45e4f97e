// The reason a fatal input error ends the program, as the windows show it:
// the core tells the notice the fatalLog message (or the status text) before
// the process ends with its code; after a plain fatalExit the box quotes the
// log's last paragraph.
#include "support/case_folder.h"

#include "core/model/fatal_notice.h"
#include "core/model/log.h"
#include "gui/main/fatal_notice.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {
using FatalNoticeTest = CaseFolderTest;

void printNotice(int code, const char* reason) {
    std::fprintf(stderr, "notice %d: %s|", code, reason ? reason : "(log)");
    std::fflush(stderr);
}

TEST_F(FatalNoticeTest, TheNoticeHearsTheReasonBeforeTheProcessEnds) {
    setFatalNotice(printNotice);
    EXPECT_EXIT(fatalLog(-7, "Error in control file: %s\n", "no grain sizes"), ::testing::ExitedWithCode(249),
                "notice -7: Error in control file: no grain sizes\n\\|");
    EXPECT_EXIT(fatalExit(-5), ::testing::ExitedWithCode(251), "notice -5: \\(log\\)\\|");
    setFatalNotice(nullptr);
    EXPECT_EXIT(fatalExit(-5), ::testing::ExitedWithCode(251), "^$");
}

TEST_F(FatalNoticeTest, TheBoxQuotesTheReasonOrTheLogsLastParagraph) {
    EXPECT_EQ(fatalNoticeText(-7, "  Error: no grain sizes given \n"),
              "Error: no grain sizes given\n\nKOBRU ends with exit code -7; the log \"ravavu\" holds the details.");
    writeFile("ravavu", "KOBRU output\nIn kread\n\nError in the S data sets:\n  line 3 has 2 values, needs 4\n\n\n");
    EXPECT_EQ(fatalNoticeText(-2, nullptr),
              "Error in the S data sets:\nline 3 has 2 values, needs 4\n\nKOBRU ends with exit code -2; the log "
              "\"ravavu\" holds the details.");
    writeFile("ravavu", "");
    EXPECT_EQ(fatalNoticeText(-2, nullptr).rfind("A fatal error ended the computation.", 0), 0u);
}
}  // namespace
