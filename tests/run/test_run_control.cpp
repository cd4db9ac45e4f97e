// Start-up and the start-up run: the control file made at start, the run
// letters of F 2 and F 20, the final check, allocation failure, the
// computation guard and pause points in computation threads, the headless
// driver.
#include "support/case_folder.h"
#include "support/kobru_run.h"

#include "core/run/computation_guard.h"
#include "core/model/exit_status.h"
#include "core/run/run_control.h"
#include "core/run/run_letters.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/case_params.h"
#include "core/model/pause.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/run_state.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

using ::testing::ExitedWithCode;

namespace {

// Written by recordLetter, possibly in a computation thread, and read by the test thread once the
// run has ended; SetUp empties it so that each test compares its own letters.
std::string Recorded;
bool RecordedInComputationThread = false;
// The default 0 matches no run letter, so recordLetter lets the run go on until a test names a
// letter here.
char StopAt = 0;

// Stands in for the real letter operation: notes the letter and the kind of thread, computes
// nothing. A return of 1 stops the run, 0 lets it go on to the next letter.
int recordLetter(char letter) {
    Recorded += letter;
    RecordedInComputationThread = isComputationThread();
    return letter == StopAt ? 1 : 0;
}

// Records into a file (for runs that end the process) and lets X end it.
int recordLetterToFile(char letter) {
    // Opened for appending and closed at each call, so that the letters of one run add up and each
    // is in the file before runLetter can end the process.
    if (std::FILE* f = std::fopen("letters", "a")) {
        std::fputc(letter, f);
        std::fclose(f);
    }
    return runLetter(letter);
}

// Stands for a letter whose time series gave sediment inflow while M data sets were read.
int sedimentInflowTwice(char) {
    Fint(37) = 1;
    TimeiFlag = 1;
    MCount = 1;
    return 0;
}

// The same flags with no M data sets: the final check must let this run finish.
int sedimentInflowOnlyInTimei(char) {
    Fint(37) = 1;
    TimeiFlag = 1;
    MCount = 0;
    return 0;
}

class RunControl : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        Recorded.clear();
        RecordedInComputationThread = false;
        StopAt = 0;
        setRunLetterOperation(recordLetter);
    }
    // The letter operation, the injected failure and the pause flag outlive a test, so they are
    // reset here. Clearing PauseFlag also lets go a computation still held at a pause point when
    // an assertion ended its test early.
    void TearDown() override {
        setRunLetterOperation(nullptr);
        injectUnstructuredFailure(nullptr);
        PauseFlag = 0;
        CaseFolderTest::TearDown();
    }
};

}  // namespace

TEST_F(RunControl, StartupCreatesControlAndRunsInAComputationThread) {
    // The flags start at 1 so that the zeros checked below can only come from the start-up itself.
    SedimentRunActive = 1;
    TimeiRead = 1;
    SurfaceUpdated = 1;
    FileWriting = 1;
    ReadingFiles = 1;
    FlowRunning = 1;
    ASSERT_FALSE(fileExists("control"));

    EXPECT_EQ(startComputationThread(), 1);
    // The run goes on in another thread; its files, texts and flags can be compared only after
    // this wait.
    waitForStartupRun();

    EXPECT_EQ(readFile("control"), "no values given\n");
    EXPECT_EQ(StatusText.get(), " Initial run finished       ");
    EXPECT_EQ(GridInMemory.load(), 1);
    EXPECT_EQ(StartupRunCompleted.load(), 1);
    EXPECT_FALSE(computationActive());
    for (auto* flag : {&SedimentRunActive, &TimeiRead, &SurfaceUpdated, &FileWriting, &ReadingFiles, &FlowRunning})
        EXPECT_EQ(flag->load(), 0);
    EXPECT_NE(Csurfe, nullptr);
}

TEST_F(RunControl, StartupKeepsAnExistingControlFile) {
    writeFile("control", "F 2 W\n");
    startComputationThread();
    waitForStartupRun();
    EXPECT_EQ(readFile("control"), "F 2 W\n");
    EXPECT_EQ(Recorded, "W");
    EXPECT_TRUE(RecordedInComputationThread);
}

TEST_F(RunControl, StartupIsRefusedWhileAComputationRuns) {
    // The test takes the guard itself, in place of a running computation. The start still returns
    // 1, unlike startComputation, which returns 0: the refusal shows in the status text, in the
    // untouched RunState and in the absence of letters. The control file is made all the same.
    ASSERT_TRUE(tryBeginComputation());
    RunState = 2;
    EXPECT_EQ(startComputationThread(), 1);
    waitForStartupRun();
    EXPECT_EQ(StatusText.get(), "Another computation is running ");
    EXPECT_EQ(RunState.load(), 2);
    EXPECT_EQ(Recorded, "");
    EXPECT_EQ(readFile("control"), "no values given\n");
    // Gives back the guard taken above; left held, it would refuse the computations of later tests
    // in this process.
    endComputation();
}

// One row of the table: the test's name, the control file's text, the letters expected in order of
// execution, and the value PartitioningRun must have afterwards.
struct LetterCase {
    const char* label;
    const char* control;
    const char* letters;
    int partitioning;
};

class RunLetterTable : public RunControl, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(RunLetterTable, ExecutedLetters) {
    writeFile("control", GetParam().control);
    // Starts from the opposite value (0 where 1 is expected, 1 where 0 is), so a run that left the
    // flag alone would fail.
    PartitioningRun = 1 - GetParam().partitioning;
    initial();
    EXPECT_EQ(Recorded, GetParam().letters);
    EXPECT_EQ(PartitioningRun.load(), GetParam().partitioning);
    EXPECT_EQ(StatusText.get(), " Initial run finished       ");
    EXPECT_EQ(GridInMemory.load(), 1);
    // initial() called directly runs its letters in the caller's thread, which is no computation
    // thread.
    EXPECT_FALSE(RecordedInComputationThread);
}

// The blank after "F 2" counts as the first of the ten positions, which leaves nine for letters:
// ABCDEFGHIJKL runs A to I, and an A after nine W is past the end and leaves PartitioningRun 0.
// With F 20 3, UW gives UW, W, W.
INSTANTIATE_TEST_SUITE_P(
    Table, RunLetterTable,
    ::testing::Values(LetterCase{"OnlyFirstTenPositions", "F 2 ABCDEFGHIJKL\n", "ABCDEFGHI", 1},
                      LetterCase{"LowerCaseAndBlanksSkipped", "F 2 yw W\nF 20 1\n", "W", 0},
                      LetterCase{"UOnlyInFirstRepetition", "F 2 UW\nF 20 3\n", "UWWW", 0},
                      LetterCase{"EveryOtherLetterRepeats", "F 2 YW\nF 20 3\n", "YWYWYW", 0},
                      LetterCase{"DigitsSkipped", "F 2 1Y2M\n", "YM", 0},
                      LetterCase{"NoF2NoLetters", "G 1 10 5 11 1\n", "", 0},
                      LetterCase{"APastTenthPositionIgnored", "F 2 WWWWWWWWWA\n", "WWWWWWWWW", 0}),
    [](const ::testing::TestParamInfo<LetterCase>& info) { return std::string(info.param.label); });

TEST_F(RunControl, LetterThatStopsTheRunSkipsTheRest) {
    writeFile("control", "F 2 YSWM\nF 20 2\n");
    // S returns 1 after Y has run: W, M and the second repetition are skipped, where a full run
    // would record YSWMYSWM.
    StopAt = 'S';
    initial();
    EXPECT_EQ(Recorded, "YS");
    EXPECT_NE(StatusText.get(), " Initial run finished       ");
    EXPECT_EQ(GridInMemory.load(), 0);
    EXPECT_EQ(StartupRunCompleted.load(), 0);
}

TEST_F(RunControl, XEndsTheProcessWithTheRunsStatus) {
    // T does nothing; W here would stop the run first, there is no grid. A
    // run that computed nothing ends with 2, as kobru_run ends it.
    writeFile("control", "F 2 TXY\nF 20 2\n");
    // EXPECT_EXIT runs its statement in a child process whose memory is lost with it, so the
    // letters have to come back through a file.
    setRunLetterOperation(recordLetterToFile);
    EXPECT_EXIT(initial(), ExitedWithCode(EndedEarlyExit), "");
    EXPECT_EQ(readFile("letters"), "TX");
}

TEST_F(RunControl, SedimentInflowTwiceEndsWithMinus6AfterTheFinalStatus) {
    writeFile("control", "F 2 T\n");
    setRunLetterOperation(sedimentInflowTwice);
    // The exits with 3 or 4 are reached only if initial() returns instead of ending the process;
    // they then fail the test and tell whether the final status text had been set.
    EXPECT_EXIT(
        {
            initial();
            std::exit(StatusText.equals(" Initial run finished       ") ? 3 : 4);
        },
        ExitedWithCode(exitStatus(-6)), "");
    // The message ends the log, with one line end after its last line.
    const std::string message = "Error: Sediment inflow can not be specified in both the timei file and\n"
                                "on the M data sets in the control file\n";
    // rfind gives the start of the last copy; at the log's size less the message's length nothing
    // follows it, not even another line end.
    EXPECT_EQ(log().rfind(message), log().size() - message.size()) << log();

    setRunLetterOperation(sedimentInflowOnlyInTimei);
    initial();
    EXPECT_EQ(StatusText.get(), " Initial run finished       ");
}

TEST_F(RunControl, AllocationFailureStopsBeforeTheLetters) {
    writeFile("control", "F 2 YW\n");
    injectUnstructuredFailure("Cconc");
    initial();
    EXPECT_EQ(Recorded, "");
    EXPECT_EQ(StatusText.get(), " Error in array allocation       ");
    EXPECT_EQ(GridInMemory.load(), 0);
    const std::string text = log();
    // The second message is searched from this position on, which checks the order of the two as
    // well; the assertion keeps npos from being used as that start.
    const std::size_t oom = text.find(" Mbyte when out of memory\n");
    ASSERT_NE(oom, std::string::npos) << text;
    EXPECT_NE(text.find("Error in allocation of arrays. The array size is probably\n"
                        "larger than what is available of memory on your computer\n\n",
                        oom),
              std::string::npos)
        << text;
}

TEST_F(RunControl, GuardAdmitsOneComputation) {
    EXPECT_FALSE(computationActive());
    ASSERT_TRUE(tryBeginComputation());
    EXPECT_FALSE(tryBeginComputation());
    EXPECT_EQ(startComputation([] {}), 0);
    EXPECT_EQ(StatusText.get(), "Another computation is running ");
    endComputation();

    // Static, so that the lambda needs no capture and a thread that outlasts a failed test still
    // writes to a living object. 0 means not run yet, 1 run in a computation thread, 2 run
    // elsewhere.
    static std::atomic<int> ran{0};
    ran = 0;
    EXPECT_EQ(startComputation([] { ran = isComputationThread() ? 1 : 2; }), 1);
    // Waits for the guard as well as the value: the lambda sets ran before its computation has
    // ended.
    ASSERT_TRUE(eventually([] { return ran.load() != 0 && !computationActive(); }));
    EXPECT_EQ(ran.load(), 1);
}

TEST_F(RunControl, PausePointWaitsOnlyInAComputationThread) {
    static const char* const text = "PauseFlag = 5, before interpolation";
    PauseFlag = 5;
    waitPoint(5, text);  // the test thread is no computation thread: returns at once

    static std::atomic<int> passed{0};
    passed = 0;
    ASSERT_EQ(startComputation([] {
                  waitPoint(5, text);
                  passed = 1;
              }),
              1);
    // Only once the thread is known to be held does passed == 0 show that it waits, rather than
    // that it has not got there yet.
    ASSERT_TRUE(eventually([] { return computationHeld(); }));
    EXPECT_EQ(StatusText.get(), text);
    EXPECT_EQ(passed.load(), 0);
    EXPECT_TRUE(computationActive());

    // Clearing the flag is what releases the held thread; it then sets passed and its computation
    // ends.
    PauseFlag = 0;
    ASSERT_TRUE(eventually([] { return passed.load() == 1 && !computationActive(); }));
    EXPECT_FALSE(computationHeld());
}

TEST_F(RunControl, HeadlessDriver) {
    // An empty control file holds no run letter: nothing is computed.
    writeFile("control", "");
    std::string out;
    EXPECT_EQ(runKobruRun(&out), 2);
    EXPECT_EQ(out, "No run letter in F 2 (its first ten characters hold no capital letter): nothing is computed\n"
                   "No run letter in F 2, nothing computed\n");
    // One capital letter is enough for status 0, and the final status text is then the whole
    // output.
    writeFile("control", "F 2 M\n");
    out.clear();
    EXPECT_EQ(runKobruRun(&out), 0);
    EXPECT_EQ(out, " Initial run finished       \n");

    // F 65 with a single number is an input error: status 1, with the same line in the log and in
    // the driver's output.
    writeFile("control", "F 65 1\n");
    out.clear();
    EXPECT_EQ(runKobruRun(&out), 1);
    EXPECT_NE(log().find("Error for F 65 in control: Have only read 1 numbers."), std::string::npos) << log();
    // A status other than 0 says why on stderr as well: the log's last line.
    EXPECT_NE(out.find("Error for F 65 in control: Have only read 1 numbers.\n"), std::string::npos) << out;
}
