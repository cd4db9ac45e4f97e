// The main window's run command with the real core: the start-up run's
// guard, a faulty time series, a case that asks for sediments, a halt point
// of the start-up run, and the window commands that work on the arrays in
// memory.
#include "gui/tests/wx_test_support.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/run/computation_guard.h"
#include "core/run/run_control.h"
#include "core/flow/flow_drivers.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/params_kpwhl.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/fatal_notice.h"
#include "gui/common/canvas.h"
#include "gui/common/dialogs.h"
#include "gui/main/fatal_catch.h"
#include "gui/main/run_verdict.h"
#include "gui/main/kobru_frame.h"
#include "gui/main/status_panel.h"

#include <wx/menu.h>

#include <atomic>
#include <omp.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
const std::string SmallCase = "G 1 13 8 11 1\nF 65 1000 2000 2000 10 10\n";
// The second record goes back in time: code 9.
const std::string FaultyTimei = "D 10 1 2 3 4 5 6 7 8 9\nD 5 1 2 3 4 5 6 7 8 9\n";
// Entries of the water-flow driver, counted through its observer.
std::atomic<int> WaterSolveCalls{0};

bool waitFor(const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class WaterFlowCommand : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        WaterSolveCalls = 0;
        setWaterSolveObserver([] { ++WaterSolveCalls; });
        frame = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
        frame->Show(true);
    }
    void TearDown() override {
        EXPECT_TRUE(waitFor([] { return !computationActive(); }));
        setRunLetterOperation(nullptr);
        setWaterSolveObserver(nullptr);
        frame->Destroy();
        EXPECT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
        CaseFolderTest::TearDown();
    }
    void command(int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(e);
    }
    KOBRUFrame* frame = nullptr;
};

// The start-up run waits in each letter until the window has tried to start
// a water-flow run.
std::atomic<char> letterNow{0};
std::atomic<char> letterTried{0};
std::string lettersSeen;

int handshakeLetter(char letter) {
    lettersSeen += letter;
    letterNow = letter;
    waitFor([&] { return letterTried.load() == letter; });
    return 0;
}

TEST_F(WaterFlowCommand, IsRefusedDuringEveryLetterOfTheStartupRun) {
    writeFile("control", SmallCase + "F 2 YWSRM\n");
    lettersSeen.clear();
    letterNow = 0;
    letterTried = 0;
    setRunLetterOperation(handshakeLetter);
    ASSERT_EQ(startComputationThread(), 1);
    int tried = 0;
    while (waitFor([] { return letterNow.load() != 0 || StartupRunFinished.load() == 1; }) &&
           StartupRunFinished.load() == 0) {
        const char letter = letterNow.exchange(0);
        StatusText.set("");
        command(ID_WATER_FLOW);
        EXPECT_EQ(StatusText.get(), "Another computation is running ") << letter;
        ++tried;
        letterTried = letter;
    }
    EXPECT_EQ(lettersSeen, "YWSRM");
    EXPECT_EQ(tried, 5);
    EXPECT_EQ(WaterSolveCalls.load(), 0);

    // Once the start-up run has ended, the command starts a run.
    ASSERT_TRUE(waitFor([] { return !computationActive(); }));
    command(ID_WATER_FLOW);
    EXPECT_TRUE(waitFor([] { return WaterSolveCalls.load() == 1 && !computationActive(); }));
    EXPECT_EQ(RunState.load(), 0);
}

TEST_F(WaterFlowCommand, FaultyTimeSeriesEndsTheRunAndFreesTheGuard) {
    writeFile("timei", FaultyTimei);
    writeFile("control", SmallCase + "F 17 1\n");
    initial();
    ASSERT_EQ(GridInMemory.load(), 1);
    // An earlier run's verdict is not this one's: the error text stays.
    recordFlowOutcome(FlowOutcome::Converged);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        StatusText.set("");
        command(ID_WATER_FLOW);
        ASSERT_TRUE(waitFor([] { return !computationActive(); }));
        EXPECT_EQ(StatusText.get(), "Error in 'timei' file: code 9 ");
        // Each run's report names the error at its head and again after the
        // table of what was read.
        EXPECT_EQ(occurrences(log(), "Error in timei file: code 9\n"), 2 * static_cast<std::size_t>(run));
    }
    EXPECT_EQ(WaterSolveCalls.load(), 0);
    EXPECT_EQ(RunState.load(), 0);
}

// Message boxes answered at once, their texts kept.
class RecordingDialogs : public DialogService {
public:
    int messageBox(const wxString& message, const wxString& caption, long, wxWindow*) override {
        messages.push_back((caption + "|" + message).ToStdString());
        return wxOK;
    }
    std::vector<std::string> messages;
};

// A fatal input error met by a window command stops that command alone: the
// box quotes the log's reason, the status line says so, the run flags and the
// guard are free again, and the next command runs. (The process ended with
// the error's status.) The water flow on a case with F 37 ends with 1 (an
// error in the control file), the sediment run without grain sizes with -8
// (status 28), both in their own thread.
TEST_F(WaterFlowCommand, FatalErrorsStopTheCommandNotTheProgram) {
    RecordingDialogs boxes;
    setDialogService(&boxes);
    installFatalEscape();
    readControl(SmallCase);
    buildBoxGrid(BoxGridShape());
    Fint(37) = 1;
    GridInMemory = 1;
    const struct {
        int id;
        int code;
        const char* logged;
    } cases[] = {
        {ID_WATER_FLOW, InputErrorExit, "Remove the F 37 data set when computing the water flow only"},
        {ID_SEDIMENTS, processStatus(-8), "it is necessary to specify the grain size distribution"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        boxes.messages.clear();
        command(c.id);
        ASSERT_TRUE(waitFor([] { return !computationActive(); }));
        ASSERT_TRUE(pumpUntil([&] { return !boxes.messages.empty(); })) << "the box shows";
        EXPECT_NE(boxes.messages[0].find(c.logged), std::string::npos) << boxes.messages[0];
        EXPECT_NE(boxes.messages[0].find("KOBRU and its windows stay open"), std::string::npos);
        EXPECT_NE(log().find(c.logged), std::string::npos);
        EXPECT_EQ(StatusText.get(),
                  "Command stopped on an error (code " + std::to_string(c.code) + "), see the log 'ravavu' ");
        EXPECT_EQ(RunState.load(), 0);
        EXPECT_EQ(SedimentRunActive.load(), 0);
        EXPECT_TRUE(frame->IsShown());
    }
    // In the GUI thread too: the STL conversion without an STL file.
    boxes.messages.clear();
    command(ID_CONVERT_STL);
    ASSERT_EQ(boxes.messages.size(), 1u) << "shown before the command returns";
    EXPECT_NE(StatusText.get().find("Command stopped on an error (code "), std::string::npos) << StatusText.get();
    EXPECT_FALSE(computationActive());
    // The program goes on: a water flow without F 37 runs.
    Fint(37) = 0;
    command(ID_WATER_FLOW);
    EXPECT_TRUE(waitFor([] { return WaterSolveCalls.load() > 0 && !computationActive(); }));
    setFatalEscape(nullptr);
    setDialogService(nullptr);
}

// A water-flow run from the window ends with its verdict in the status line,
// as the log ends it (the result writers after the convergence test left
// "have written output files"): the sample channel to convergence (about two
// seconds), and stopped at 30 outer iterations.
TEST_F(WaterFlowCommand, AWindowRunEndsWithItsVerdict) {
    const std::filesystem::path sample = std::filesystem::path(KOBRU_EXAMPLES_DIR) / "channel";
    std::filesystem::copy_file(sample / "koosurf", "koosurf");
    setWaterSolveObserver(nullptr);  // the driver itself runs
    const struct {
        const char* iterations;  // K 1 in place of the sample's, null: the sample's
        const char* verdict;     // the log's line that begins so
    } cases[] = {{nullptr, "Solution converged"}, {"K 1 30 100", "Solution not converged after 30 iterations"}};
    // A run that does not converge is told in a box as well.
    RecordingDialogs boxes;
    setDialogService(&boxes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verdict);
        std::ifstream in(sample / "control");
        std::string control, line;
        while (std::getline(in, line)) {
            if (line.rfind("F 2 ", 0) == 0) line = "F 2 Y";
            if (line.rfind("K 1 ", 0) == 0 && c.iterations) line = c.iterations;
            control += line + "\n";
        }
        writeFile("control", control);
        initial();
        ASSERT_EQ(GridInMemory.load(), 1);
        StatusText.set("");
        command(ID_WATER_FLOW);
        ASSERT_TRUE(waitFor([] { return !computationActive(); }));
        const std::string verdict = lastLogLineStarting(c.verdict);
        ASSERT_FALSE(verdict.empty()) << log();
        // The log's line as it is: the panel names the equation when it draws it.
        EXPECT_EQ(StatusText.get(), verdict) << "the log's line";
    }
    // The run that did not converge: its box, once the window has seen its end.
    EXPECT_TRUE(pumpUntil([&] { return !boxes.messages.empty(); }));
    setDialogService(nullptr);
}

// A momentum diagonal that overflows (K 3 relaxations of 1e-40) is met in
// the serial assembly with F 206 0 and by a thread of the parallel assembly
// with F 206 1 and 2: at every thread count the box quotes the error, only the
// command stops, and the program answers the next command, which meets the
// error again and stops the same way.
TEST_F(WaterFlowCommand, AnErrorOnAThreadOfTheAssemblyStopsOnlyTheCommand) {
    const std::filesystem::path sample = std::filesystem::path(KOBRU_EXAMPLES_DIR) / "channel";
    std::filesystem::copy_file(sample / "koosurf", "koosurf");
    setWaterSolveObserver(nullptr);  // the driver itself runs
    RecordingDialogs boxes;
    setDialogService(&boxes);
    installFatalEscape();
    for (const char* threads : {"0", "1", "2"}) {
        SCOPED_TRACE(threads);
        std::ifstream in(sample / "control");
        std::string control, line;
        while (std::getline(in, line)) {
            if (line.rfind("F 2 ", 0) == 0) line = "F 2 Y";
            if (line.rfind("K 3 ", 0) == 0) line = "K 3 1e-40 1e-40 1e-40 0.2 0.5 0.5";
            control += line + "\n";
        }
        writeFile("control", control + "F 206 " + threads + "\n");
        initial();
        ASSERT_EQ(GridInMemory.load(), 1);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            boxes.messages.clear();
            command(ID_WATER_FLOW);
            ASSERT_TRUE(waitFor([] { return !computationActive(); }));
            ASSERT_TRUE(pumpUntil([&] { return !boxes.messages.empty(); })) << "the box shows";
            EXPECT_NE(boxes.messages[0].find("Error, Cap("), std::string::npos) << boxes.messages[0];
            EXPECT_NE(boxes.messages[0].find("KOBRU and its windows stay open"), std::string::npos);
            EXPECT_EQ(StatusText.get(), "Command stopped on an error (code 21), see the log 'ravavu' ");
            EXPECT_EQ(RunState.load(), 0);
            EXPECT_TRUE(frame->IsShown());
        }
    }
    setFatalEscape(nullptr);
    setDialogService(nullptr);
    omp_set_num_threads(1);
}

// "After bedchange" holds the sediment run after the bed change of each time
// step (it held nowhere: no pause point had its code): the item has its
// check mark, the status line says where the run is held, the line below how
// to go on, and Stop ends the held run with its verdict. The sample trench,
// its grid from the start-up run.
TEST_F(WaterFlowCommand, AfterBedchangeHoldsTheSedimentRunWhereItSays) {
    const std::filesystem::path trench = std::filesystem::path(KOBRU_EXAMPLES_DIR) / "trench";
    for (const char* name : {"koosurf", "cyclic", "inspace"}) std::filesystem::copy_file(trench / name, name);
    std::ifstream in(trench / "control");
    std::string control;
    for (std::string line; std::getline(in, line);) control += (line.rfind("F 2 ", 0) == 0 ? "F 2 Y" : line) + "\n";
    writeFile("control", control);
    initial();
    ASSERT_EQ(GridInMemory.load(), 1);
    setWaterSolveObserver(nullptr);  // the flow steps themselves run
    RecordingCanvas panel;
    frame->setPanelRecorder(&panel);
    auto linesAt = [&](int y) {
        std::vector<std::string> lines;
        for (const RecordingCanvas::Primitive& p : panel.primitives())
            if (p.kind == RecordingCanvas::Kind::Text && p.ys[0] == y) lines.push_back(p.text);
        return lines;
    };

    command(ID_PAUSE_AFTER_BEDCHANGE);
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_PAUSE_AFTER_BEDCHANGE));
    command(ID_SEDIMENTS);
    ASSERT_TRUE(waitFor([] { return pausedAt() == 60; })) << StatusText.get();
    const int step = Iter.load();
    EXPECT_EQ(step, 1);
    panel.clear();
    command(ID_UPDATE_WINDOW);
    EXPECT_EQ(linesAt(70), std::vector<std::string>{"Held after the bed change, time step 1"});
    EXPECT_EQ(linesAt(110), std::vector<std::string>{"Pause > Go goes on; Commands > Stop ends the run"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Iter.load(), step) << "held, not going on";

    command(ID_STOP_RUN);
    ASSERT_TRUE(waitFor([] { return !computationActive(); }));
    EXPECT_TRUE(pumpUntil([&] { return frame->notice().find("Sediments: Run stopped by the user at iteration 1,") !=
                                      std::string::npos; }))
        << frame->notice();
    frame->setPanelRecorder(nullptr);
}

// The STL conversion run from the window reports its result in the status
// line; a case without bed cells gets the failure text.
TEST_F(WaterFlowCommand, ConvertStlReportsItsResult) {
    readControl(SmallCase);
    GridInMemory = 1;
    writeFile("stlfile.stl", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                             "endloop\nendfacet\nendsolid s\n");
    StatusText.set("");
    command(ID_CONVERT_STL);
    ASSERT_TRUE(waitFor([] { return !computationActive(); }));
    EXPECT_EQ(StatusText.get(), "Error: STL file not read ");
    EXPECT_NE(log().find("Error: STL conversion needs a grid with bed cells\n"), std::string::npos);
}

// "Filter velocities P 17" filters the velocities in memory in the GUI
// thread: only the bottom and top cells of the listed columns keep theirs.
TEST_F(WaterFlowCommand, FilterVelocitiesKeepsTheListedColumns) {
    Freal(17) = 1.0;  // transient: the old copies exist
    const BoxGridShape spec{2, 0, 2, 3};
    buildBoxGrid(spec);
    ASSERT_TRUE(Cxvel_old);
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0 + c;
    P17List[1] = P17Record{3, 3, 2, 3, 1, 1};  // columns (3, 2) and (3, 3)
    P17Count = 1;
    StatusText.set("");
    command(ID_FILTER_VELOCITIES);
    ASSERT_TRUE(waitFor([] { return !computationActive(); }));
    std::vector<bool> kept(NoCells + 1, false);
    for (int iy : {0, 1}) kept[boxCell(spec, 1, iy, 0)] = kept[boxCell(spec, 1, iy, 2)] = true;
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cxvel[c], kept[c] ? 1.0 + c : 0.0) << c;
        EXPECT_EQ(Cxvel_old[c], 1.0 + c) << c;
    }
    EXPECT_EQ(StatusText.get(), "Have filtered the velocities (P 17) ");
}

// "Write OpenFOAM files" writes the whole case in the GUI thread.
TEST_F(WaterFlowCommand, WriteOpenFoamWritesTheCase) {
    const BoxGridShape spec{2, 0, 2, 2};
    buildBoxGrid(spec);
    StatusText.set("");
    command(ID_WRITE_OPENFOAM);
    ASSERT_TRUE(waitFor([] { return !computationActive(); }));
    // An OpenFOAM case of its own in the case folder, nothing loose beside the case's files.
    for (const char* name : {"openfoam/system/blockMeshDict", "openfoam/0/alpha.water", "openfoam/0/U", "openfoam/0/k",
                             "openfoam/0/epsilon", "openfoam/0/nut", "openfoam/0/p_rgh", "openfoam/0/p",
                             "openfoam/levels"})
        EXPECT_TRUE(fileExists(name)) << name;
    for (const char* name : {"blockMeshDict", "alpha.water", "U", "levels"}) EXPECT_FALSE(fileExists(name)) << name;
    EXPECT_EQ(occurrences(readFile("openfoam/system/blockMeshDict"), "     hex ("), 8u);
    // The status line names what was written (the first five, then how many more).
    EXPECT_EQ(StatusText.get(), "Have written openfoam/0/U, openfoam/0/alpha.water, openfoam/0/epsilon, openfoam/0/k, "
                                "openfoam/0/nut and 4 more");
}

// "Read unstruc" reads the grid in a computation thread; without the file it
// says so and the program stays open.
TEST_F(WaterFlowCommand, ReadUnstrucWithoutTheFileSaysSo) {
    readControl(SmallCase);
    StatusText.set("");
    command(ID_READ_UNSTRUC);
    ASSERT_TRUE(waitFor([] { return !computationActive(); }));
    EXPECT_EQ(StatusText.get(), "have not read 'unstruc' file: there is no file 'unstruc' in the case folder");
    EXPECT_NE(log().find("Error: can not open 'unstruc' file\n"), std::string::npos);
}
// A successful "Read unstruc" says what it read (the reader's last step left
// "have not used bedrough file"), and "Save alldata" writes the "alldata"
// that "Read alldata" reads back (it wrote "alldata.0").
TEST_F(WaterFlowCommand, SavedFilesReadBackAndTheReadersSaySo) {
    const std::filesystem::path sample = std::filesystem::path(KOBRU_EXAMPLES_DIR) / "channel";
    std::filesystem::copy_file(sample / "koosurf", "koosurf");
    std::ifstream in(sample / "control");
    std::string control;
    for (std::string line; std::getline(in, line);) control += (line.rfind("F 2 ", 0) == 0 ? "F 2 YH" : line) + "\n";
    writeFile("control", control);
    initial();
    ASSERT_TRUE(fileExists("unstruc"));
    const struct {
        int save, read;  // 0: the file is there already
        const char* file;
        const char* read_;
    } cases[] = {
        {0, ID_READ_UNSTRUC, "unstruc", "Have read unstruc: 900 cells, 1 grid block "},
        {ID_SAVE_ALLDATA, ID_READ_ALLDATA, "alldata", "Have read alldata: 900 cells, 1 grid block "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.save) {
            command(c.save);
            EXPECT_EQ(StatusText.get(), std::string("Have written ") + c.file);
            EXPECT_TRUE(fileExists(c.file));
        }
        command(c.read);
        ASSERT_TRUE(waitFor([] { return !computationActive(); }));
        EXPECT_EQ(StatusText.get(), c.read_);
    }
    EXPECT_FALSE(fileExists("alldata.0"));
}

// The descriptors the process has open.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

// "Read unstruc" (and "Read alldata") on a damaged file stops the command
// with the reader's error and the program goes on; the file is closed each
// time, so that a user who tries again and again leaves the process no
// descriptor more (a hundred tries used to leave a hundred files open, until
// none could be opened).
TEST_F(WaterFlowCommand, ReadingADamagedFileLeavesNoFileOpen) {
    RecordingDialogs boxes;
    setDialogService(&boxes);
    installFatalEscape();
    readControl(SmallCase);
    const struct {
        int id;
        const char* file;
        const char* content;
        const char* error;
    } cases[] = {
        {ID_READ_UNSTRUC, "unstruc", "2 1 1\nnot a grid\n", "Error reading the unstruc file at line"},
        {ID_READ_ALLDATA, "alldata", "3 1 1 1 0 0 0 1\nnot the state\n", "Error reading the alldata file at line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(c.file, c.content);
        auto readOnce = [&] {
            boxes.messages.clear();
            command(c.id);
            EXPECT_TRUE(waitFor([] { return !computationActive(); }));
            EXPECT_TRUE(pumpUntil([&] { return !boxes.messages.empty(); })) << "the box shows";
        };
        readOnce();  // the toolkit opens what it needs for the first box
        ASSERT_FALSE(boxes.messages.empty());
        EXPECT_NE(boxes.messages[0].find(c.error), std::string::npos) << boxes.messages[0];
        const std::size_t before = openDescriptors();
        for (int k = 0; k < 100; ++k) readOnce();
        EXPECT_EQ(openDescriptors(), before);
        EXPECT_TRUE(StatusText.get().rfind("Command stopped on an error", 0) == 0) << StatusText.get();
        EXPECT_TRUE(frame->IsShown());
    }
    setFatalEscape(nullptr);
    setDialogService(nullptr);
}

// The windowed program keeps its halt points: a halt holds the computation
// thread, the status line shows the point's text and the program stays open
// for the user to read it and quit (only the headless driver ends the process
// there). The start-up run halts in the grid generation on a level out of
// range with F 369 1.
TEST_F(WaterFlowCommand, HaltPointHoldsTheRunWithTheWindowOpen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string koosurf;
    for (int i = 1; i <= 11; ++i)
        for (int j = 1; j <= 6; ++j)
            koosurf += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(10 * (i - 1)) + " " +
                       std::to_string(2 * (j - 1)) + " 0.0 " + (i == 5 && j == 3 ? "20000.0" : "1.0") + "\n";
    writeFile("koosurf", koosurf);
    writeFile("control", SmallCase + "F 369 1\nF 2 YW\n");
    EXPECT_EXIT(
        {
            startComputationThread();
            const bool held = waitFor([] { return computationHeld() && StatusText.equals("Bug in grid found"); });
            // Still held a while later: nothing ended the run or the process.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pumpOnce();
            const bool stillHeld = computationHeld() && PauseFlag.load() == 40 && StartupRunFinished.load() == 0 &&
                                   StatusText.equals("Bug in grid found") && frame->IsShown();
            const bool recorded = lastFlowOutcome() == FlowOutcome::Halted && lastHaltPoint() == 40;
            std::_Exit(held && stillHeld && recorded ? 42 : 3);
        },
        ::testing::ExitedWithCode(42), "");
    const std::string text = log();
    EXPECT_NE(text.find("Bug found for z values in grid: (5,3), Iter = 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Halted at pause point"), std::string::npos) << text;
}
}  // namespace
