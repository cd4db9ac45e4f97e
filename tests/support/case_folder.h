// Test fixture: a case folder of its own per test.
//
// The folder is named after the test and lies under the directory the tests
// were started in, so that a death test's child (which re-runs the test from
// the start) works in the same folder as its parent and the parent can read
// the log the child left. The case state is reset before each test and the
// case arrays are released after it.
#pragma once

#include "core/model/exit_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

class CaseFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file of the case folder from a string.
    void writeFile(const std::string& name, const std::string& content);
    std::string readFile(const std::string& name) const;
    bool fileExists(const std::string& name) const;
    std::string log() const { return readFile("ravavu"); }
    // Writes "control" and reads it with kread.
    void readControl(const std::string& control);

    std::string folder_;
    std::string startDir_;
};

// A case folder whose runs each go in a sub-folder of their own (a run and
// its continuations side by side): run() writes "control" and "koosurf"
// there, runs the program's start-up in this process and keeps its log.
class SubfolderRunTest : public CaseFolderTest {
protected:
    void run(const std::string& name, const std::string& control, const std::string& koosurf);
    // The end of the last run's log, for a failure message.
    std::string tail() const { return text_.substr(text_.size() > 1500 ? text_.size() - 1500 : 0); }
    std::string text_;
};

// Reads the data sets of the text with the reader's handlers on the case
// state as it stands (no defaults, no character budget), so that a test can
// set parameters whose data sets are read elsewhere or exceed the budget.
void feedDataSets(const std::string& text);

// Resets every case parameter, the run state and the case arrays. The
// capacities of the unstructured arrays (F 65) start at the small ones below,
// not at the program's defaults.
void resetCaseState();
constexpr int TestCellCapacity = 6000;
constexpr int TestFaceCapacity = 12000;
constexpr int TestPointCapacity = 6000;

// Before the unstructured arrays are made: raises the capacities (to at least
// the program's defaults) when a grid of this many cells, faces and points
// would not fit.
void fitCapacities(int cells, int faces, int points);

// resetCaseState and the program-wide state a fresh program starts with (the
// sediment inflow, the groundwater run, dunes, stones, vegetation, the bed's
// outflow defect): one program run per test, or per fuzz input.
void resetProgramState();

// Polls until cond holds (a run in another thread reaching a point); false
// after a generous deadline, so a hung run fails the test instead of hanging it.
template <class Cond>
bool eventually(Cond cond) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Makes `name` (in the current folder) a name that can neither be opened for
// reading nor written, not even by root: the file of a closed local socket.
// The program never writes through a link, so a link to nowhere no longer
// serves. True when it was made.
bool makeUnopenableName(const std::string& name);

// The status a fatal end with the code leaves (the README's exit table).
inline int exitStatus(int code) { return processStatus(code); }
