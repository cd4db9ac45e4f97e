// The run letters of F 2 (the letter table, the time-series check, letters
// W, U and I), the water-flow and sediment runs of the main window with their
// exclusion, and the end-to-end case M1 through the headless driver.
//
// The tests watch the run through the observer hooks of the flow drivers,
// the sediment run and the writers, which record each call by name.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "core/flow/depth_averaged.h"
#include "core/flow/fast_flow.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/shallow_water.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/groundwater.h"
#include "core/morphology/stresses.h"
#include "core/morphology/utsc.h"
#include "core/results/alldata.h"
#include "core/results/output_files.h"
#include "core/results/unstruc_file.h"
#include "core/run/computation_guard.h"
#include "core/run/run_control.h"
#include "core/run/run_letters.h"
#include "core/run/water_flow_runs.h"
#include "core/sediment/components.h"
#include "run/channel_unstruc.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <sys/wait.h>

namespace {
namespace run_letters_test {

namespace {

using ::testing::ExitedWithCode;

// Run state as an operation saw it when it was called.
struct Seen {
    int runState, sedimentRunActive, timeiRead, slideMode;
    std::string writeReason;
};

std::mutex CallsLock;
std::string Calls;  // names of the operations called, blank-separated
std::map<std::string, Seen> SeenAt;
std::map<std::string, int> Entries;  // calls of each operation, recorded or not
std::atomic<bool> Recording{true};  // off: the calls are only counted
std::string HoldAt;  // an operation of this name waits while Hold is 1
std::atomic<int> Hold{0};
std::atomic<int> HeldEntered{0};

void record(const char* name) {
    {
        std::lock_guard<std::mutex> guard(CallsLock);
        if (!Calls.empty()) Calls += ' ';
        Calls += name;
        SeenAt[name] = Seen{RunState.load(), SedimentRunActive.load(), TimeiRead.load(), SlideMode, WriteReason.get()};
        if (HoldAt != name) return;
    }
    HeldEntered = 1;
    while (Hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The entry of a flow driver or of the sediment run: counted, then recorded.
void entered(const char* name) {
    {
        std::lock_guard<std::mutex> guard(CallsLock);
        ++Entries[name];
    }
    if (Recording.load()) record(name);
}

int entries(const char* name) {
    std::lock_guard<std::mutex> guard(CallsLock);
    const auto e = Entries.find(name);
    return e == Entries.end() ? 0 : e->second;
}

std::string calls() {
    std::lock_guard<std::mutex> guard(CallsLock);
    return Calls;
}

void clearCalls() {
    std::lock_guard<std::mutex> guard(CallsLock);
    Calls.clear();
    SeenAt.clear();
}

void clearEntries() {
    std::lock_guard<std::mutex> guard(CallsLock);
    Entries.clear();
}

const std::string SmallCase = "G 1 13 8 11 1\nF 65 1000 2000 2000 10 10\n";
const std::string FaultyTimei = "D 10 1 2 3 4 5 6 7 8 9\nD 5 1 2 3 4 5 6 7 8 9\n";

class RunLetters : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        clearCalls();
        clearEntries();
        Recording = true;
        HoldAt.clear();
        Hold = 0;
        HeldEntered = 0;
        setWaterSolveObserver([] { entered("WaterSolve"); });
        setFastFlowObserver([] { entered("watersolve_fast"); });
        setWaterSolveNewObserver([] { entered("WaterSolveNew"); });
        setWaterSolveMultiLevelObserver([] { entered("WaterSolveMultiLevel"); });
        setDepthAveragedObserver([](const char* driver) { entered(driver); });
        setShallowWaterObserver([] { entered("shallowWater"); });
        setMorphologyTscObserver([] { entered("morphology_tsc"); });
        setComputeComponentsObserver([] { entered("computeComponents"); });
        setGroundwaterObserver([] { entered("groundwater"); });
        setComputeStressesObserver([] { entered("computeStresses"); });
        setOutputFilesWriteObserver([] { record("writeOutputFiles"); });
        setAlldataWriteObserver([] { record("writeAlldata"); });
        setUnstrucWriteObserver([] { record("writeUnstruc"); });
    }
    void TearDown() override {
        Hold = 0;
        // A run still going would outlive the test's state.
        eventually([] { return !computationActive(); });
        setOutputFilesWriteObserver(nullptr);
        setWaterSolveObserver(nullptr);
        setFastFlowObserver(nullptr);
        setWaterSolveNewObserver(nullptr);
        setWaterSolveMultiLevelObserver(nullptr);
        setDepthAveragedObserver(nullptr);
        setShallowWaterObserver(nullptr);
        setMorphologyTscObserver(nullptr);
        setComputeComponentsObserver(nullptr);
        setGroundwaterObserver(nullptr);
        setComputeStressesObserver(nullptr);
        setAlldataWriteObserver(nullptr);
        setUnstrucWriteObserver(nullptr);
        CaseFolderTest::TearDown();
    }
    void openCase(const std::string& extra = "") {
        readControl(SmallCase + extra);
        NoBlocks = 0;
    }
    Seen seen(const char* name) {
        std::lock_guard<std::mutex> guard(CallsLock);
        return SeenAt[name];
    }
};

}  // namespace

TEST_F(RunLetters, EachLetterCallsItsOperation) {
    openCase();
    ASSERT_GE(ensureUnstructuredArrays(), 0.0);
    struct Case {
        char letter;
        int f262, f248;
        const char* calls;
        const char* logLine = nullptr;  // the trace of an operation that is built already
    };
    const Case cases[] = {
        {'B', 0, 0, "", "Error, have not been able to open alldata file\n"},
        {'C', 0, 0, "computeComponents"},
        {'D', 0, 0, "", "Error: Tried to compute sand slide in block 0, which is not prepared for slides\n\n"},
        {'E', 0, 0, ""},  // no constituents: nothing to write
        {'F', 0, 0, ""},
        {'G', 0, 0, ""},
        {'G', 1, 0, "groundwater"},
        {'G', 2, 0, ""},
        {'H', 0, 0, "writeUnstruc"},
        {'I', 0, 0, ""},  // no bed cells: nothing to compute
        {'J', 0, 0, "writeAlldata"},
        {'K', 0, 0, ""},  // no geodata: nothing to estimate
        {'L', 0, 0, "shallowWater"},
        {'M', 0, 0, "writeOutputFiles"},
        {'N', 0, 0, ""},
        {'N', 0, 1, "computeStresses"},
        {'N', 0, 2, ""},  // no slide block: nothing to compute
        {'N', 0, 3, ""},
        {'O', 0, 0, ""},  // no fracres: nothing read
        {'Q', 0, 0, ""},  // the backwater profile (no block here to run along)
        {'R', 0, 0, "", "Warning: have not been able to open the file 'result' for reading "},
        {'S', 0, 0, "morphology_tsc"},
        {'T', 0, 0, ""},
        {'U', 0, 0, "", "Error: can not open 'unstruc' file\n"},  // the start-up run ends
        {'V', 0, 0, "", "Bed interpolation: 1 geodata points read, 1 usable"},  // the geodata point below
        {'W', 0, 0, "WaterSolve"},
        {'Z', 0, 0, ""},  // no "weir.txt": nothing written
        {'w', 0, 0, ""},
        {' ', 0, 0, ""},
    };
    for (const Case& c : cases) {
        clearCalls();
        if (c.letter == 'V') writeFile("geodata", "E 1 1 0\nZ 0 0 0\n");
        Fint(262) = c.f262;
        Fint(248) = c.f248;
        if (c.letter == 'U') std::remove("unstruc");  // letter H wrote one
        // Without "unstruc" letter U ends the start-up run (1); every other goes on.
        EXPECT_EQ(runLetter(c.letter), c.letter == 'U' ? 1 : 0) << c.letter;
        EXPECT_EQ(calls(), c.calls) << c.letter << " F 262 " << c.f262 << " F 248 " << c.f248;
        if (c.logLine) {
            EXPECT_TRUE(contains(log(), c.logLine)) << c.letter << log();
            logTruncate();
        }
        EXPECT_EQ(RunState.load(), 0) << c.letter;
        EXPECT_EQ(SedimentRunActive.load(), 0) << c.letter;
        EXPECT_EQ(TimeiRead.load(), 0) << c.letter;
    }
}

TEST_F(RunLetters, RunStateAroundTheOperations) {
    openCase();
    WriteReason.set("something else");
    for (char letter : {'C', 'S', 'W', 'M'}) runLetter(letter);
    EXPECT_EQ(seen("computeComponents").timeiRead, 1);
    EXPECT_EQ(seen("computeComponents").runState, 0);
    EXPECT_EQ(seen("morphology_tsc").sedimentRunActive, 1);
    EXPECT_EQ(seen("morphology_tsc").runState, 2);
    EXPECT_EQ(seen("WaterSolve").runState, 1);
    EXPECT_EQ(seen("WaterSolve").sedimentRunActive, 0);
    EXPECT_EQ(seen("writeOutputFiles").writeReason, "Written from initial");
    EXPECT_EQ(SlideMode, 0);

    Fint(236) = 1;
    runLetter('W');
    EXPECT_EQ(seen("WaterSolve").slideMode, 1);
    EXPECT_EQ(SlideMode, 1);
    EXPECT_EQ(RunState.load(), 0);
}

TEST_F(RunLetters, FlowDriverChoiceOfLetterWAndOfTheWindowRun) {
    openCase();
    struct Case {
        int f328, f170, f68, f152;
        const char* letterW;
        const char* window;
    };
    const Case cases[] = {
        {1, 1, 0, 0, "WaterSolveNew", "watersolve_fast"},
        {1, 0, 0, 0, "WaterSolveNew", "WaterSolve"},
        {0, 1, 1, 1, "watersolve_fast", "watersolve_fast"},
        {0, 0, 0, 0, "WaterSolve", "WaterSolve"},
        {0, 0, 0, 2, "WaterSolveMultiLevel", "WaterSolveMultiLevel"},
        {0, 0, 1, 1, "WaterSolveMultiLevel", "WaterSolveMultiLevel"},
        {0, 0, 1, 0, "WaterSolveHystat", "WaterSolveHystat"},
        {0, 0, 3, 0, "WaterSolve2D", ""},
        {0, 0, 2, 0, "", ""},
        {0, 0, 4, 0, "", ""},
    };
    Fint(236) = 1;
    for (const Case& c : cases) {
        Fint(328) = c.f328;
        Fint(170) = c.f170;
        Fint(68) = c.f68;
        Fint(152) = c.f152;
        const std::string label = "F 328 " + std::to_string(c.f328) + " F 170 " + std::to_string(c.f170) + " F 68 " +
                                  std::to_string(c.f68) + " F 152 " + std::to_string(c.f152);

        // The window run leaves the ranges and the slide mode alone.
        clearCalls();
        SlideMode = 0;
        CellFirst = 7;
        waterFlowThread(nullptr);
        EXPECT_EQ(calls(), c.window) << label;
        EXPECT_EQ(SlideMode, 0) << label;
        EXPECT_EQ(CellFirst, 7) << label;
        EXPECT_EQ(RunState.load(), 0) << label;

        clearCalls();
        EXPECT_EQ(runLetter('W'), 0) << label;
        EXPECT_EQ(calls(), c.letterW) << label;
        EXPECT_EQ(SlideMode, 1) << label;
        if (c.f152 == 0) {
            EXPECT_EQ(CellFirst, 1) << label;
        }
        EXPECT_EQ(RunState.load(), 0) << label;
    }
}

TEST_F(RunLetters, F37EndsAWaterFlowRun) {
    EXPECT_EXIT(
        {
            openCase();
            Fint(37) = 1;
            runLetter('W');
        },
        ExitedWithCode(InputErrorExit), "");
    EXPECT_TRUE(contains(log(), "Error in control file. The F 37 data set should not be used\n"
                                "when computing only water flow (F 2 W)\n"))
        << log();

    EXPECT_EXIT(
        {
            openCase();
            Fint(37) = 1;
            waterFlowThread(nullptr);
        },
        ExitedWithCode(InputErrorExit), "");
    EXPECT_TRUE(contains(log(), "Error in control file: Remove the F 37 data set when computing the water flow only\n"))
        << log();
    EXPECT_EQ(entries("WaterSolve"), 0);
}

TEST_F(RunLetters, ALetterWhoseWorkCannotBeDoneEndsTheRunWithMinusOne) {
    struct Case {
        char letter;
        const char* logLine;
    };
    const Case cases[] = {
        {'W', "Error: no grid in memory, the water flow is not computed\n"},
        {'H', "Error: can not open 'unstruc' file\n"},  // "unstruc" is a folder here
        // a result file of another grid: going on would start the flow cold
        {'R', "Error reading result file, array size is not the same as in the grid\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                openCase();
                setWaterSolveObserver(nullptr);
                ASSERT_GE(ensureUnstructuredArrays(), 0.0);
                std::filesystem::create_directory("unstruc");
                writeFile("result", "U 27 9 36 1 0 0\nC 1 1 1 1 1 1 1\n");
                runLetter(c.letter);
            },
            ExitedWithCode(exitStatus(-1)), "")
            << c.letter;
        EXPECT_TRUE(contains(log(), c.logLine)) << c.letter << log();
    }

    // The window's run leaves the program open and says why in the status.
    openCase();
    setWaterSolveObserver(nullptr);
    waterFlowThread(nullptr);
    EXPECT_EQ(StatusText.get(), " Error: no grid in memory, the water flow is not computed ");
    EXPECT_EQ(RunState.load(), 0);
}

// Letter X ends with how the run went, in the windows as in kobru_run: 0
// after a flow that converged, not after one that failed.
TEST_F(RunLetters, XEndsTheProcessWithTheRunsStatus) {
    const struct {
        FlowOutcome outcome;
        int status;
    } cases[] = {{FlowOutcome::Converged, 0}, {FlowOutcome::NotConverged, 3}, {FlowOutcome::Diverged, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        openCase();
        StartupRunLetters = 1;
        recordFlowOutcome(c.outcome);
        EXPECT_EXIT(runLetter('X'), ExitedWithCode(c.status), "");
    }
    StartupRunLetters = 0;
    resetFlowOutcome();
}

TEST_F(RunLetters, UResultsAndTheirStatusTexts) {
    struct Case {
        const char* name;
        std::string blocks;      // the block line of the channel's grid file
        const char* koomin;      // nullptr: none
        bool failAllocation;
        bool file;
        const char* status;  // nullptr: the status is left alone and the run goes on; else it ends
    };
    const std::string channelBlock = ChannelFile().blocks;
    const Case cases[] = {
        {"koomin off the grid", channelBlock, "3 3 20.5 4.0 -2.0\n", false, true,
         " Error in x or y values in koomin file       "},
        {"jend = nj", "2 11 2 8 0 1 11 1 0 1 0 0 0 0 0 0 0 0.0 0.0\n", nullptr, false, true,
         " Error on 2nd integer, G 1 data set "},
        {"iend = ni", "2 13 2 6 0 1 11 1 0 1 0 0 0 0 0 0 0 0.0 0.0\n", nullptr, false, true,
         " Error on 1st integer, G 1 data set "},
        {"arrays cannot be had", channelBlock, nullptr, true, true, " Error reading unstruc file  "},
        {"read", channelBlock, nullptr, false, true, nullptr},
        {"no file", channelBlock, nullptr, false, false, "have not read 'unstruc' file: there is no file 'unstruc' in the case folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        readControl(channelControl());
        ChannelFile file;
        file.blocks = c.blocks;
        std::remove("unstruc");
        if (c.file) writeFile("unstruc", file.text());
        std::remove("koomin");
        if (c.koomin) writeFile("koomin", c.koomin);
        if (c.failAllocation) injectUnstructuredFailure("Cxvel");
        StatusText.set("before");
        GridInMemory = 0;
        const int result = runLetter('U');
        injectUnstructuredFailure(nullptr);
        EXPECT_EQ(result, c.status ? 1 : 0);
        // Reading goes on past a complete file, which leaves its own texts
        // (the files it went without); a missing file ends it as a damaged one.
        if (c.status) {
            EXPECT_EQ(StatusText.get(), c.status);
        }
        EXPECT_EQ(GridInMemory.load(), 1);
    }
}

TEST_F(RunLetters, UInTheStartupRun) {
    // Missing "unstruc": no further letter, the start-up run ends early.
    writeFile("control", SmallCase + "F 2 UM\n");
    initial();
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(StatusText.get(), "have not read 'unstruc' file: there is no file 'unstruc' in the case folder");
    EXPECT_EQ(StartupRunCompleted.load(), 0);

    // A grid too large for G 1: no further letter, the views may open.
    clearCalls();
    ChannelFile file;
    file.blocks = "2 13 2 6 0 1 11 1 0 1 0 0 0 0 0 0 0 0.0 0.0\n";
    writeFile("unstruc", file.text());
    initial();
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(StatusText.get(), " Error on 1st integer, G 1 data set ");
    EXPECT_EQ(GridInMemory.load(), 1);
    EXPECT_EQ(StartupRunCompleted.load(), 0);
}

TEST_F(RunLetters, ICopiesTheConcentrationsInATransientSedimentRun) {
    readControl("G 1 13 8 11 2\nF 65 100 100 100 10 10\nF 17 1\n");
    ASSERT_GE(ensureUnstructuredArrays(), 0.0);
    ASSERT_NE(Cconc_old, nullptr);
    NoCells = 5;
    for (int f = 0; f <= 2; ++f)
        for (int c = 0; c <= 6; ++c) Cconc[f][c] = 10 * f + c;

    Fint(521) = 1;
    Fint(37) = 0;
    runLetter('I');
    for (int f = 0; f <= 2; ++f)
        for (int c = 0; c <= 6; ++c) EXPECT_EQ(Cconc_old[f][c], 0.0) << f << " " << c;

    Fint(37) = 1;
    runLetter('I');
    const std::string text = log();
    const std::size_t first = text.find("Start concRijn\nEnd concRijn\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("Start concRijn\nEnd concRijn\n", first + 1), std::string::npos);
    for (int f = 0; f <= 2; ++f)
        for (int c = 0; c <= 6; ++c) {
            const bool copied = f >= 1 && c >= 1 && c <= NoCells;
            EXPECT_EQ(Cconc_old[f][c], copied ? 10.0 * f + c : 0.0) << f << " " << c;
        }
}

TEST_F(RunLetters, FaultyTimeSeriesEndsTheStartupRunAtItsFirstReader) {
    writeFile("timei", FaultyTimei);
    for (const char* letter : {"C", "G", "S", "W"}) {
        clearCalls();
        writeFile("control", SmallCase + "F 17 1\nF 2 M" + letter + "R\n");
        initial();
        EXPECT_EQ(calls(), "writeOutputFiles") << letter;
        EXPECT_EQ(StatusText.get(), "Error in 'timei' file: code 9 ") << letter;
        EXPECT_EQ(StartupRunCompleted.load(), 0) << letter;
        EXPECT_EQ(GridInMemory.load(), 0) << letter;
    }

    // A steady run does not read the file; a good file lets the letters run.
    clearCalls();
    writeFile("control", SmallCase + "F 2 MW\n");
    initial();
    EXPECT_EQ(calls(), "writeOutputFiles WaterSolve");
    EXPECT_EQ(StatusText.get(), " Initial run finished       ");

    clearCalls();
    writeFile("timei", "H 0 1 2\nH 10 1 2\n");
    writeFile("control", SmallCase + "F 17 1\nF 2 MW\n");
    initial();
    EXPECT_EQ(calls(), "writeOutputFiles WaterSolve");
    EXPECT_EQ(StatusText.get(), " Initial run finished       ");
}

TEST_F(RunLetters, NoWindowRunBesideTheStartupRun) {
    struct Case {
        const char* letters;
        const char* holdAt;
    };
    // Also while the start-up run executes a letter other than W and S.
    const Case cases[] = {{"M", "writeOutputFiles"}, {"W", "WaterSolve"}, {"S", "morphology_tsc"}};
    for (const Case& c : cases) {
        writeFile("control", SmallCase + "F 2 " + c.letters + "\n");
        clearCalls();
        clearEntries();
        HoldAt = c.holdAt;
        HeldEntered = 0;
        Hold = 1;
        startComputationThread();
        ASSERT_TRUE(eventually([] { return HeldEntered.load() == 1; })) << c.letters;

        StatusText.set("");
        EXPECT_EQ(startWaterFlowThread(), 0) << c.letters;
        EXPECT_EQ(StatusText.get(), "Another computation is running ") << c.letters;
        StatusText.set("");
        EXPECT_EQ(startSedimentThread(), 0) << c.letters;
        EXPECT_EQ(StatusText.get(), "Another computation is running ") << c.letters;

        Hold = 0;
        waitForStartupRun();
        ASSERT_TRUE(eventually([] { return !computationActive(); }));
        EXPECT_EQ(entries("WaterSolve"), c.letters[0] == 'W' ? 1 : 0) << c.letters;
        EXPECT_EQ(entries("morphology_tsc"), c.letters[0] == 'S' ? 1 : 0) << c.letters;
    }
    HoldAt.clear();

    // Once the start-up run has ended, the window's run starts.
    EXPECT_EQ(startWaterFlowThread(), 1);
    ASSERT_TRUE(eventually([] { return entries("WaterSolve") == 1 && !computationActive(); }));
}

TEST_F(RunLetters, OneWindowRunAtATime) {
    openCase();
    HoldAt = "WaterSolve";
    Hold = 1;
    EXPECT_EQ(startWaterFlowThread(), 1);
    StatusText.set("");
    EXPECT_EQ(startWaterFlowThread(), 0);  // in quick succession
    EXPECT_EQ(StatusText.get(), "Another computation is running ");
    ASSERT_TRUE(eventually([] { return HeldEntered.load() == 1; }));
    EXPECT_EQ(RunState.load(), 1);
    EXPECT_EQ(startWaterFlowThread(), 0);
    EXPECT_EQ(startSedimentThread(), 0);
    Hold = 0;
    ASSERT_TRUE(eventually([] { return !computationActive(); }));
    EXPECT_EQ(entries("WaterSolve"), 1);
    EXPECT_EQ(RunState.load(), 0);

    // A sediment run excludes the water flow the same way.
    HoldAt = "morphology_tsc";
    HeldEntered = 0;
    Hold = 1;
    EXPECT_EQ(startSedimentThread(), 1);
    ASSERT_TRUE(eventually([] { return HeldEntered.load() == 1; }));
    EXPECT_EQ(RunState.load(), 2);
    EXPECT_EQ(SedimentRunActive.load(), 1);
    StatusText.set("");
    EXPECT_EQ(startWaterFlowThread(), 0);
    EXPECT_EQ(StatusText.get(), "Another computation is running ");
    EXPECT_EQ(startSedimentThread(), 0);
    Hold = 0;
    ASSERT_TRUE(eventually([] { return !computationActive(); }));
    EXPECT_EQ(entries("morphology_tsc"), 1);
    EXPECT_EQ(entries("WaterSolve"), 1);
    EXPECT_EQ(SedimentRunActive.load(), 0);
    EXPECT_EQ(RunState.load(), 0);
}

TEST_F(RunLetters, AFailedTimeSeriesCheckReleasesTheGuard) {
    openCase("F 17 1\n");
    ASSERT_GE(ensureUnstructuredArrays(), 0.0);  // the series tables
    writeFile("timei", FaultyTimei);
    for (int (*start)() : {startWaterFlowThread, startSedimentThread}) {
        EXPECT_EQ(start(), 1);
        ASSERT_TRUE(eventually([] { return !computationActive(); }));
    }
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(RunState.load(), 0);
    EXPECT_EQ(SedimentRunActive.load(), 0);
}

TEST_F(RunLetters, SedimentThreadReturnsWhileASedimentRunIsActive) {
    openCase();
    SedimentRunActive = 1;
    sedimentThread(nullptr);
    EXPECT_EQ(calls(), "");
    SedimentRunActive = 0;
    sedimentThread(nullptr);
    EXPECT_EQ(calls(), "morphology_tsc");
    EXPECT_EQ(seen("morphology_tsc").runState, 2);
    EXPECT_EQ(SedimentRunActive.load(), 0);
}

namespace {

const std::string M1Control =
    "T   Minimal straight channel\nF 2 YX\nG 1 13 8 11 1\nW 1 50 1.0 1.0\nF 65 1000 2000 2000 10 10\n";



}  // namespace

TEST_F(RunLetters, CaseM1GeneratesItsGrid) {
    // In this process, without X: the grid stays in memory.
    writeFile("control", "T   Minimal straight channel\nF 2 Y\nG 1 13 8 11 1\nW 1 50 1.0 1.0\nF 65 1000 2000 2000 10 10\n");
    writeFile("koosurf", minimalChannelKoosurf());
    Recording = false;
    initial();
    EXPECT_EQ(GridInMemory.load(), 1);
    ASSERT_EQ(NoBlocks, 1);
    EXPECT_EQ(BlockTable[1].iend, 11);
    EXPECT_EQ(BlockTable[1].jend, 6);
    const int cells = NoCells;

    // Through the headless driver, as a user runs it.
    writeFile("control", M1Control);
    EXPECT_EQ(runKobruRun(), 0);
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Have read koosurf file: max i: 11, max j: 6\n\n")) << text;
    EXPECT_TRUE(contains(text, "Generating grid with F 64 11 algorithm. \n")) << text;
    EXPECT_EQ(cells, 450);
    EXPECT_TRUE(contains(text, "End Unstructure 450 cells\n")) << text;
}

// The grid of letter Y gets its geometry, whose face rules make every side
// face at the grid's edge a wall or an open boundary; the faces of the
// inflow and outflow groups set up with the grid must stay flow faces, as a
// rebuild under a new surface leaves them. Before, they were walls under the
// wall laws until the first rebuild, and a continuation from the run's
// result converged first on another flow than the one the run ended with.
TEST_F(RunLetters, YLeavesTheDischargeFacesFlowFaces) {
    for (const char* layout : {"F 314 1 1", "F 314 2 2"}) {
        SCOPED_TRACE(layout);
        resetCaseState();
        writeFile("control", std::string("T   Minimal straight channel\nF 2 Y\nG 1 13 8 11 1\nW 1 50 1.0 1.0\n"
                                         "F 65 1000 2000 2000 10 10\nF 237 1 1.0\nF 237 2 1.0\n") +
                                 layout + "\n");
        writeFile("koosurf", minimalChannelKoosurf());
        Recording = false;
        initial();
        ASSERT_EQ(GridInMemory.load(), 1);
        for (int g : {1, 2}) {
            const DischargeGroup& d = DischargeGroups[g];
            ASSERT_GT(d.surfno, 0) << "group " << g;
            for (int q = 0; q < d.surfno; ++q)
                EXPECT_EQ(Fflagflow[d.surflist[q]], 1) << "group " << g << ", face " << d.surflist[q];
        }
        // The side walls stay walls: the south face of the first column's bed cell.
        const int c = static_cast<int>(zval[2][2][0]);
        ASSERT_GT(c, 0);
        EXPECT_EQ(Fflagflow[Csurfs[c]], -1);
    }
}

}  // namespace run_letters_test
}  // namespace
