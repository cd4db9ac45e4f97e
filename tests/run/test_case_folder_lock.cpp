// One run per case folder, through kobru_run: a folder another run holds is
// refused (status 7, the folder and the running process on stderr, its log
// left alone); a lock file left by a run that was killed is taken over with
// a log line; a run that ends gives the folder up.
#include "core/model/case_folder_lock.h"
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {
namespace case_folder_lock_test {

class CaseFolderLockRun : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        const std::filesystem::path sample = std::filesystem::path(KOBRU_EXAMPLES_DIR) / "channel";
        std::filesystem::copy_file(sample / "koosurf", "koosurf");
        writeFile("control", "T   Channel\nF 2 Y\nG 1 23 8 11 1\nW 1 35.0 10.0 1.0\n");
    }
    void TearDown() override {
        releaseCaseFolder();
        CaseFolderTest::TearDown();
    }
};

// A process id no process has: a child that has ended and been reaped.
int endedProcess() {
    pid_t child = 0;
    char arg0[] = "true";
    char* argv[] = {arg0, nullptr};
    if (posix_spawnp(&child, "true", nullptr, nullptr, argv, environ) != 0) return 0;
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<int>(child);
}

TEST_F(CaseFolderLockRun, ASecondRunInAFolderInUseIsRefused) {
    // This process is the run that holds the folder.
    const CaseFolderLock held = lockCaseFolder();
    ASSERT_EQ(held.state, CaseFolderLock::Taken) << held.reason;
    EXPECT_EQ(readFile(CaseFolderLockName), std::to_string(getpid()) + "\n");
    writeFile("ravavu", "the first run's log\n");

    std::string output;
    EXPECT_EQ(runKobruRun(&output, 120), FolderInUseExit) << output;
    const std::string folder = std::filesystem::current_path().string();
    EXPECT_TRUE(contains(output, "Error: the case folder '" + folder + "' is in use by another run of KOBRU (process " +
                                     std::to_string(getpid()) + ")\n"))
        << output;
    EXPECT_EQ(log(), "the first run's log\n");
    EXPECT_EQ(readFile(CaseFolderLockName), std::to_string(getpid()) + "\n") << "the lock stays the first run's";

    // Once the first run has ended, the folder is free.
    releaseCaseFolder();
    EXPECT_FALSE(fileExists(CaseFolderLockName));
    EXPECT_EQ(runKobruRun(&output, 120), 0) << output;
    EXPECT_FALSE(fileExists(CaseFolderLockName)) << "a run that ends gives the folder up";
}

TEST_F(CaseFolderLockRun, ALockLeftByAKilledRunIsTakenOver) {
    const int ended = endedProcess();
    ASSERT_GT(ended, 0);
    writeFile(CaseFolderLockName, std::to_string(ended) + "\n");
    std::string output;
    EXPECT_EQ(runKobruRun(&output, 120), 0) << output;
    EXPECT_EQ(occurrences(log(), "Took over the case folder from process " + std::to_string(ended) +
                                     ", which ended without giving it up\n"),
              1)
        << log();
    EXPECT_FALSE(fileExists(CaseFolderLockName));
}

}  // namespace case_folder_lock_test
}  // namespace
