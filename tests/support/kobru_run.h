// The headless driver kobru_run, run as a user runs it: in the current folder
// (a test's case folder). The test target depends on the driver, so a missing
// driver is a failure of the test, never a silent skip.
#pragma once

#include <string>
#include <vector>

// Path of the driver built with the tests.
std::string kobruRunPath();

// Path of the same driver ended by a kill at a chosen point
// (support/killed_run/kobru_run_killed.cpp).
std::string kobruRunKilledPath();

// Runs the driver in the current folder and returns its exit status (-1000
// when it is missing or did not exit by itself; the test then fails). Its
// standard output and error go to output when given. A run that has not ended
// after timeoutSeconds is killed and fails the test, so that a run that hangs
// shows as a failure of its own test.
int runKobruRun(std::string* output = nullptr, int timeoutSeconds = 600);

// What a run is started under, as a user's shell or a shared machine would
// start it.
struct KobruRunConditions {
    // A file-size limit in bytes (ulimit -f), 0 for none. The driver is started
    // with the signal of the limit at its default action, so a driver that
    // did not take care of it would die of it.
    long long fileSizeLimit = 0;
    // Run as the unprivileged user nobody (65534) through setpriv, where the
    // test runs as root: root writes into a read-only folder.
    bool unprivileged = false;
};
int runKobruRun(const KobruRunConditions& conditions, std::string* output, int timeoutSeconds = 600);

// Runs another program (args[0], a full path) in the current folder as
// runKobruRun runs the driver: its exit status, or -1000 on failure.
int runCommand(const std::vector<std::string>& args, std::string* output = nullptr, int timeoutSeconds = 600);

// Where the tool that drops root's privileges lies; empty when there is none.
std::string setprivPath();

// The user a test runs the driver as where it runs as root (setpriv).
constexpr unsigned NobodyId = 65534;

// The first folder on the way to `path` (itself included) that the user
// nobody may not enter; empty when nobody reaches it. A clone inside a
// folder of mode 0700 (as root's home is) cannot be reached by nobody.
std::string folderNobodyMayNotEnter(const std::string& path);

// For a test that runs the driver as nobody: where nobody cannot reach the
// current folder, the test works in a copy of it under the system's
// temporary folder (which every user reaches) while this object lives, and
// comes back to its own folder after. `reason` is empty where the test can go
// on, else why it cannot (a temporary folder nobody cannot reach either).
class FolderNobodyReaches {
public:
    FolderNobodyReaches();
    ~FolderNobodyReaches();
    FolderNobodyReaches(const FolderNobodyReaches&) = delete;
    FolderNobodyReaches& operator=(const FolderNobodyReaches&) = delete;
    std::string reason;

private:
    std::string home_;  // the test's own folder, when it moved
    std::string copy_;
};
