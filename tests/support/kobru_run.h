// The headless driver kobru_run, run as a user runs it: in the current folder
// (a test's case folder). The test target depends on the driver, so a missing
// driver is a failure of the test, never a silent skip.
#pragma once

#include <string>
#include <vector>

// Path of the driver built with the tests.
std::string kobruRunPath();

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
