// The case folder fixture's death tests: each child starts from the folder as
// the test's own code left it, and the test reads what its last child left.
#include "support/case_folder.h"

#include "core/model/fatal_notice.h"
#include "core/model/log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using ::testing::ExitedWithCode;

using CaseFolderChildren = CaseFolderTest;

TEST_F(CaseFolderChildren, StartFromWhatTheTestWroteAndLeaveTheirFilesToIt) {
    writeFile("control", "F 1\n");
    writeFile("gone", "x");
    EXPECT_EXIT(
        {
            writeFile("control", "child\n");
            writeFile("extra", "1");
            std::filesystem::create_directory("sub");
            writeFile("sub/file", "2");
            std::remove("gone");
            fatalLog(3, "first\n");
        },
        ExitedWithCode(3), "");
    EXPECT_EQ(readFile("control"), "child\n");
    EXPECT_EQ(readFile("sub/file"), "2");
    EXPECT_TRUE(fileExists("extra"));
    EXPECT_FALSE(fileExists("gone"));
    EXPECT_EQ(log(), "first\n");

    // What the test writes after a child is what the next one finds.
    writeFile("control", "F 2\n");
    writeFile("later", "3");
    const auto seesTheTestsFolder = [this] {
        return readFile("control") == "F 2\n" && readFile("gone") == "x" && readFile("later") == "3" &&
               !fileExists("extra") && !fileExists("sub") && !fileExists("ravavu");
    };
    EXPECT_EXIT(std::exit(seesTheTestsFolder() ? 5 : 6), ExitedWithCode(5), "");
    // A child that ends through exit leaves its files too, and the next one
    // does not see them.
    EXPECT_EXIT(
        {
            writeFile("extra", "4");
            std::exit(7);
        },
        ExitedWithCode(7), "");
    EXPECT_EQ(readFile("extra"), "4");
    EXPECT_EXIT(std::exit(seesTheTestsFolder() ? 5 : 6), ExitedWithCode(5), "");
}

// The fixture hears of a forked child's fatal end through the fatal notice;
// a notice the test installed still hears of it.
TEST_F(CaseFolderChildren, ANoticeOfTheTestStillHearsTheFatalEnd) {
    setFatalNotice([](int code, const char* reason) {
        std::fprintf(stderr, "heard %d: %s", code, reason);
        std::fflush(stderr);
    });
    EXPECT_EXIT(fatalLog(4, "second\n"), ExitedWithCode(4), "heard 4: second");
    setFatalNotice(nullptr);
    EXPECT_EQ(log(), "second\n");
}
