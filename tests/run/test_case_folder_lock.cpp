// One run per case folder, through kobru_run: a folder another run holds is
// refused (status 7, the folder and the running process on stderr, its log
// left alone); a lock file left by a run that was killed is taken over with
// a log line; a run that ends gives the folder up. A lock file the run cannot
// use (a link, a second name of another file, a directory, another user's
// file, the user's own read-only file) stops the run before it writes
// anything (status 6, the reason and what to do), and nothing outside the
// folder is touched.
#include "core/model/case_folder_lock.h"
#include "core/model/exit_status.h"
#include "core/model/fatal_notice.h"
#include "core/run/run_control.h"
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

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

// What the windows' box of the refusal says: the folder, the other process,
// that nothing ran here, and what to do; never a computation that ended.
// (The windows' escape takes the end, as it does for the box.)
struct FolderRefused {
    int code;
    std::string reason;
};

TEST_F(CaseFolderLockRun, TheRefusalSaysNothingRanAndWhatToDo) {
    const pid_t holder = fork();
    if (holder == 0) {
        lockCaseFolder();
        sleep(60);
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    const std::string pid = std::to_string(holder);
    for (int i = 0; i < 500 && (!fileExists(CaseFolderLockName) || readFile(CaseFolderLockName) != pid + "\n"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setFatalEscape([](int code, const char* reason) { throw FolderRefused{code, reason ? reason : ""}; });
    FolderRefused refused{0, ""};
    try {
        startComputationThread();
    } catch (const FolderRefused& r) {
        refused = r;
    }
    setFatalEscape(nullptr);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(refused.code, FolderInUseExit);
    const std::string folder = std::filesystem::current_path().string();
    for (const std::string& part :
         {"Error: the case folder '" + folder + "' is in use by another run of KOBRU (process " + pid + ").",
          std::string("Nothing was computed or written in this folder"), std::string("Wait until that run ends"),
          "end process " + pid + " if it is yours", std::string("copy the case to a folder of its own")})
        EXPECT_TRUE(contains(refused.reason, part)) << part << "\n" << refused.reason;
    EXPECT_FALSE(contains(refused.reason, "ended the computation")) << refused.reason;
}

// The process the file names may have ended (killed), or its id may belong
// to another process by now (this test's own, which holds no lock): either way
// all that is known is that it no longer holds the folder.
TEST_F(CaseFolderLockRun, ALockNoProcessHoldsIsTakenOver) {
    const int ended = endedProcess();
    ASSERT_GT(ended, 0);
    for (const int named : {ended, static_cast<int>(getpid())}) {
        SCOPED_TRACE(named);
        writeFile(CaseFolderLockName, std::to_string(named) + "\n");
        std::string output;
        EXPECT_EQ(runKobruRun(&output, 120), 0) << output;
        EXPECT_EQ(occurrences(log(), "Took over the case folder from process " + std::to_string(named) +
                                         ", which no longer holds it\n"),
                  1)
            << log();
        EXPECT_FALSE(fileExists(CaseFolderLockName));
    }
}

// The folder as it stands: each name with its kind and, for a file, its text
// (links are not followed).
std::map<std::string, std::string> folderListing(const std::filesystem::path& folder) {
    std::map<std::string, std::string> listing;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder)) {
        const std::filesystem::file_status st = e.symlink_status();
        std::string& entry = listing[e.path().filename().string()];
        if (std::filesystem::is_symlink(st)) {
            entry = "link to " + std::filesystem::read_symlink(e.path()).string();
        } else if (std::filesystem::is_directory(st)) {
            entry = "directory";
        } else {
            std::ifstream f(e.path(), std::ios::binary);
            std::ostringstream text;
            text << f.rdbuf();
            entry = "file " + text.str();
        }
    }
    return listing;
}

std::string textOf(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

// Each kind of lock file the run cannot use is refused before the run starts:
// status 6, the file and the reason on stderr, no log, the folder as it was
// and the file a link points to (outside the folder) unchanged. Two runs
// started at once in such a folder are both refused: none goes on unguarded.
TEST_F(CaseFolderLockRun, ALockFileThatCannotBeUsedStopsTheRunBeforeItStarts) {
    namespace fs = std::filesystem;
    // Rows run as nobody where the test runs as root: in a folder nobody reaches.
    std::optional<FolderNobodyReaches> place;
    if (geteuid() == 0 && !setprivPath().empty()) {
        place.emplace();
        if (!place->reason.empty()) GTEST_SKIP() << place->reason;
    }
    const fs::path folder = fs::current_path();
    const fs::path outside = folder.parent_path() / (folder.filename().string() + ".outside");
    const fs::path lock = folder / CaseFolderLockName;
    // Where the test does not run as root, the lock file it makes without
    // permissions is its own user's, and said as such.
    const bool root = geteuid() == 0;
    struct Row {
        const char* kind;
        std::string reason;  // on stderr after the file's name
        const char* advice;  // what to do, on stderr after the reason
    } rows[] = {
        {"link to a file outside the folder", "it is a symbolic link", "remove the link and start again"},
        {"link to no file", "it is a symbolic link", "remove the link and start again"},
        {"second name of a file outside the folder",
         "it is a hard link, a second name of another file (the file has 2 names), which the run would cut",
         "remove this name (rm kobru.lock; the other name keeps the file) and start again"},
        {"directory", "it is a directory", "Remove or rename it and start again"},
        {"another user's file", std::strerror(EACCES) + std::string(" (a file of "),
         root ? "have its owner remove it" : "chmod u+w kobru.lock"},
        {"the user's own read-only file",
         std::strerror(EACCES) + std::string(" (a read-only file of this user; no run holds it, it names process 12345)"),
         "remove it (rm kobru.lock) or give it write permission (chmod u+w kobru.lock) and start again"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        fs::remove_all(lock);
        fs::remove(outside);
        fs::remove("ravavu");
        KobruRunConditions conditions;
        const std::string kind = row.kind;
        if (kind == "link to a file outside the folder") {
            std::ofstream(outside) << "a file of the user's\n";
            fs::create_symlink(outside, lock);
        } else if (kind == "link to no file") {
            fs::create_symlink(outside, lock);
        } else if (kind == "second name of a file outside the folder") {
            // As "cp -al" copies of a case folder make.
            std::ofstream(outside) << "a file of the user's\n";
            fs::create_hard_link(outside, lock);
        } else if (kind == "directory") {
            fs::create_directory(lock);
        } else if (kind == "another user's file") {
            // A lock file of root's that only root may open, and the run started as
            // the user nobody; a user other than root cannot make a file of
            // another user's, but cannot open a file of its own without permissions either.
            writeFile(CaseFolderLockName, "12345\n");
            ASSERT_EQ(chmod(lock.c_str(), root ? 0600 : 0000), 0);
            if (root) {
                if (setprivPath().empty()) GTEST_SKIP() << "running as root without setpriv: root opens every file";
                conditions.unprivileged = true;
                ASSERT_EQ(chmod(folder.c_str(), 0777), 0);  // nobody may write the folder
            }
        } else {
            // Root writes into read-only files: the run is started as nobody, whose file it is.
            writeFile(CaseFolderLockName, "12345\n");
            ASSERT_EQ(chmod(lock.c_str(), 0444), 0);
            if (root) {
                if (setprivPath().empty()) GTEST_SKIP() << "running as root without setpriv: root writes every file";
                ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
                conditions.unprivileged = true;
                ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
            }
        }
        const std::map<std::string, std::string> before = folderListing(folder);
        const bool targetBefore = fs::exists(outside);

        std::string outputs[2];
        int statuses[2] = {0, 0};
        std::thread second([&] { statuses[1] = runKobruRun(conditions, &outputs[1], 120); });
        statuses[0] = runKobruRun(conditions, &outputs[0], 120);
        second.join();

        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(statuses[k], WriteFailedExit) << outputs[k];
            EXPECT_TRUE(contains(outputs[k], "Error: cannot use the lock file '" + lock.string() +
                                                 "' of the case folder: " + row.reason))
                << outputs[k];
            EXPECT_TRUE(contains(outputs[k], row.advice)) << outputs[k];
            EXPECT_FALSE(contains(outputs[k], "Initial run finished")) << outputs[k];
        }
        EXPECT_EQ(folderListing(folder), before) << "nothing in the folder is made, changed or removed";
        EXPECT_EQ(fs::exists(outside), targetBefore);
        if (targetBefore) {
            EXPECT_EQ(textOf(outside), "a file of the user's\n");
        }
        chmod(folder.c_str(), 0755);
        chmod(lock.c_str(), 0644);
        if (fs::exists(outside)) {
            EXPECT_EQ(fs::hard_link_count(outside), kind == "second name of a file outside the folder" ? 2u : 1u);
        }
    }
    fs::remove_all(lock);
    fs::remove(outside);
}

// A run whose user may not enter the case folder, or a folder above it (a
// run started as another user in a clone under a home folder of mode 0700),
// cannot look the lock file up at all: the refusal names that folder and
// says what to do, not to remove a file nobody can see.
TEST_F(CaseFolderLockRun, AFolderTheUserMayNotEnterIsNamedWithTheWayOn) {
    namespace fs = std::filesystem;
    KobruRunConditions conditions;
    std::optional<FolderNobodyReaches> place;
    if (geteuid() == 0) {
        if (setprivPath().empty()) GTEST_SKIP() << "running as root without setpriv: root enters every folder";
        conditions.unprivileged = true;
        place.emplace();
        if (!place->reason.empty()) GTEST_SKIP() << place->reason;
    }
    const fs::path outer = fs::current_path();
    const fs::path inner = outer / "case";
    fs::create_directory(inner);
    fs::copy_file("control", inner / "control");
    fs::copy_file("koosurf", inner / "koosurf");
    ASSERT_EQ(chmod(inner.c_str(), 0777), 0);
    // The test's own user (or nobody) passes the folder above no more: the
    // test goes in first, as a user who is not root could not afterwards,
    // and out only once the folder lets it through again.
    fs::current_path(inner);
    if (chmod(outer.c_str(), 0600) != 0) {
        fs::current_path(outer);
        FAIL() << "cannot take the way through " << outer;
    }
    std::string output;
    const int status = runKobruRun(conditions, &output, 120);
    chmod(outer.c_str(), 0755);
    fs::current_path(outer);
    EXPECT_EQ(status, WriteFailedExit) << output;
    EXPECT_TRUE(contains(output, "Error: cannot use the lock file '" + (inner / CaseFolderLockName).string() +
                                     "' of the case folder: " + std::strerror(EACCES) +
                                     " (this user may not enter the folder '" + outer.string() +
                                     "', which holds the case folder)"))
        << output;
    EXPECT_TRUE(contains(output, "Start the run as a user who may enter that folder")) << output;
    EXPECT_FALSE(contains(output, "Remove it")) << output;
    EXPECT_FALSE(contains(output, "Initial run finished")) << output;
    EXPECT_FALSE(fs::exists(inner / "ravavu"));
}

}  // namespace case_folder_lock_test
}  // namespace
