// The case folder fixture: each death test's child starts from the folder as
// the test's own code left it, and the test reads what its last child left;
// a test's case starts with the room of a small grid.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/input/unstructured_allocation.h"
#include "core/model/case_params.h"
#include "core/model/fatal_notice.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/unstructured_arrays.h"

#include <gtest/gtest-spi.h>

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

// A test's case starts with room for a small grid; the box grid raises the
// room for a larger one before the arrays are made, and fails rather than
// writes past arrays already made too small.
using CaseRoom = CaseFolderTest;

namespace {
BoxGridShape roomTestBox() {
    BoxGridShape s;
    s.nx1 = 40;
    s.ny = 10;
    s.nz = 10;  // 4000 cells, more faces than a test's room holds
    return s;
}

void buildRoomTestBox() { buildBoxGrid(roomTestBox()); }
}  // namespace

TEST_F(CaseRoom, BoxGridRaisesTheRoomForALargerGrid) {
    resetCaseState();
    buildBoxGrid(BoxGridShape{});
    EXPECT_EQ(MaxCeller, TestCellCapacity);
    EXPECT_EQ(MaxFlater, TestFaceCapacity);

    resetCaseState();
    buildRoomTestBox();
    EXPECT_EQ(NoCells, 4000);
    EXPECT_GT(NoSurfaces, TestFaceCapacity);
    EXPECT_LE(NoSurfaces, MaxFlater);
    EXPECT_LE(NoPoints, MaxPoints);
}

TEST_F(CaseRoom, ArraysMadeTooSmallStopTheBoxGrid) {
    resetCaseState();
    ASSERT_GE(ensureUnstructuredArrays(), 0.0);
    EXPECT_FATAL_FAILURE(buildRoomTestBox(), "MaxFlater");
}
