// The main window's commands against the fake core (fake_core.h): which core
// operation each calls and where, the one-computation rule of the commands,
// the pause items with the real pause helpers, geodata, About and Quit.
#include "gui/tests/wx_test_support.h"

#include "core/grid/geodata.h"
#include "core/run/computation_guard.h"
#include "core/model/case_folder_lock.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/output_file.h"
#include "core/model/records.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/common/dialogs.h"
#include "gui/main/kobru_frame.h"
#include "gui/tests/fake_core.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Polls cond from this thread (no event handling) with a generous limit.
bool waitFor(const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool statusIs(const char* text) { return StatusText.equals(text); }

std::string readFile(const char* name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

const char* const Marker = "marker text ";

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakecore::reset();
        clearWriteFailures();
        ASSERT_FALSE(computationActive());
        PauseFlag = 0;
        RunState = 0;
        GridInMemory = 1;
        StatusText.set(Marker);
        ActivityText.set("");
        start_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("kobru-commands-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        frame = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
        frame->Show(true);
        frame->setPanelRecorder(&panel);
    }

    void TearDown() override {
        fakecore::stopRuns();
        PauseFlag = 0;
        EXPECT_TRUE(waitFor([] { return !computationActive(); })) << "a fake run did not end";
        if (frame) {
            frame->setPanelRecorder(nullptr);
            frame->Destroy();
        }
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        GridInMemory = 0;
        RunState = 0;
        StatusText.set("");
        EXPECT_EQ(chdir(start_.c_str()), 0);
        fs::remove_all(folder_);
    }

    void command(int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(e);
    }

    // The texts at height y of the redraws recorded since the last clear.
    std::vector<std::string> linesAt(int y) const {
        std::vector<std::string> lines;
        for (const RecordingCanvas::Primitive& p : panel.primitives())
            if (p.kind == RecordingCanvas::Kind::Text && p.ys[0] == y) lines.push_back(p.text);
        return lines;
    }
    // The status lines (y = 70) of the redraws recorded since the last clear.
    std::vector<std::string> statusLines() const { return linesAt(70); }

    // Starts the fake water-flow run and waits until it has looped once.
    void startFakeRun() {
        command(ID_WATER_FLOW);
        ASSERT_TRUE(waitFor([] { return fakecore::loops() > 0; }));
    }

    // Stops at code's point and waits until the run is held there.
    void holdAt(int id, const char* text) {
        command(id);
        ASSERT_TRUE(waitFor([&] { return computationHeld() && statusIs(text); })) << text;
    }

    RecordingCanvas panel;
    KOBRUFrame* frame = nullptr;
    fs::path start_, folder_;
};

// Each command calls its operation once and says in the status line what it
// did: the files it wrote (the stand-ins write none), or what it read or
// changed; the panel shows it at once unless the command runs in a thread.
TEST_F(CommandsTest, PassThroughCommandsCallTheirOperationOnceAndSaySo) {
    using Args = std::vector<int>;
    const char* const nothing = "Nothing was written, see the log 'ravavu' ";
    const struct {
        int id;
        std::vector<std::string> names;
        std::vector<Args> args;
        bool threaded;
        const char* status;
    } cases[] = {
        {ID_SAVE_UNSTRUC, {"writeUnstruc"}, {{}}, false, nothing},
        {ID_SAVE_ALLDATA, {"writeAlldataFile"}, {{}}, false, nothing},
        {ID_SAVE_RESULT, {"writeOutputFiles"}, {{}}, false, nothing},
        {ID_SAVE_KOORDINA, {"writeKoordina", "writeKoosurf"}, {{}, {}}, false, nothing},
        {ID_SAVE_PARAVIEW3D, {"writeParaView3D"}, {{1}}, false, nothing},
        {ID_SAVE_PARAVIEW2D, {"writeParaView2D"}, {{0, 1}}, false, nothing},
        {ID_WRITE_OPENFOAM, {"writeOpenFoam"}, {{}}, false, nothing},
        {ID_WRITE_CONTROL_NEW, {"writeControlNew"}, {{}}, false, nothing},
        {ID_FILTER_VELOCITIES, {"filterVelocities"}, {{}}, false, "Have filtered the velocities (P 17) "},
        {ID_READ_TIMEI, {"readTimei"}, {{}}, false, "Have read 'timei' "},
        {ID_READ_UNSTRUC, {"ReadUnstructure"}, {{}}, true, "Have read unstruc: 900 cells, 1 grid block "},
        {ID_READ_ALLDATA, {"readAlldata"}, {{}}, true, "Have read alldata: 900 cells, 1 grid block "},
        {ID_READ_RESULT, {"readres"}, {{}}, true, " Have finished reading 'result'"},
    };
    // The grid the stand-in readers "read".
    NoCells = 900;
    NoBlocks = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names[0]);
        fakecore::reset();
        StatusText.set(Marker);
        panel.clear();
        const long before = frame->redrawCount();
        command(c.id);
        if (c.threaded) {
            ASSERT_TRUE(waitFor([&] { return fakecore::countOf(c.names[0]) == 1 && !computationActive(); }));
        }
        EXPECT_FALSE(computationActive()) << "the guard is free again";
        const std::vector<fakecore::Call> calls = fakecore::calls();
        ASSERT_EQ(fakecore::callNames(), c.names);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].args, c.args[i]);
            EXPECT_EQ(calls[i].thread == std::this_thread::get_id(), !c.threaded) << "thread of " << calls[i].name;
        }
        EXPECT_TRUE(waitFor([&] { return statusIs(c.status); })) << StatusText.get();
        if (!c.threaded) {
            EXPECT_EQ(frame->redrawCount(), before + 1);
            EXPECT_EQ(statusLines(), std::vector<std::string>{c.status});
        }
    }
    NoCells = 0;
    NoBlocks = 0;
}

TEST_F(CommandsTest, CommandsOnTheGridNeedAGrid) {
    GridInMemory = 0;
    const int ids[] = {ID_SAVE_UNSTRUC,    ID_SAVE_ALLDATA,      ID_SAVE_RESULT,    ID_SAVE_KOORDINA, ID_SAVE_PARAVIEW3D,
                       ID_SAVE_PARAVIEW2D, ID_WRITE_OPENFOAM,    ID_FILTER_VELOCITIES, ID_CONVERT_STL};
    for (int id : ids) {
        SCOPED_TRACE(id);
        StatusText.set(Marker);
        const long before = frame->redrawCount();
        command(id);
        EXPECT_TRUE(statusIs("No grid loaded in memory yet ")) << StatusText.get();
        EXPECT_EQ(frame->redrawCount(), before + 1) << "the panel says why";
        EXPECT_FALSE(computationActive());
    }
    EXPECT_TRUE(fakecore::calls().empty());
}

TEST_F(CommandsTest, PauseItemsOnlyStoreTheirCode) {
    const struct {
        int id, code;
    } items[] = {
        {ID_PAUSE_GO, 0},
        {ID_PAUSE_BEFORE_SIMPLE, 3},
        {ID_PAUSE_AFTER_SIMPLE, 4},
        {ID_PAUSE_BEFORE_BEDCHANGE, 12},
        {ID_PAUSE_AFTER_BEDCHANGE, 60},
        {ID_PAUSE_BEFORE_REGRID, 5},
        {ID_PAUSE_AFTER_INTERPOLATION, 6},
        {ID_PAUSE_BEFORE_SURFACE_TFS, 70},
        {ID_PAUSE_AFTER_SLIDE_LOCATION, 49},
        {ID_PAUSE_IN_SURFACE_LOCATION, 303},
        {ID_PAUSE_AFTER_SURFACE_LOCATION, 304},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.id);
        PauseFlag = -1;
        const long before = frame->redrawCount();
        command(item.id);
        EXPECT_EQ(PauseFlag.load(), item.code);
        EXPECT_EQ(frame->redrawCount(), before);
        EXPECT_TRUE(statusIs(Marker));
        EXPECT_EQ(RunState.load(), 0);
        EXPECT_EQ(GridInMemory.load(), 1);
        EXPECT_FALSE(computationActive());
    }
    EXPECT_TRUE(fakecore::calls().empty());
}

// A held run says where it is held, at which iteration, and how to go on
// (the core's own wait text is "PauseFlag = 3").
TEST_F(CommandsTest, PauseItemsHoldMoveAndReleaseARun) {
    startFakeRun();
    holdAt(ID_PAUSE_BEFORE_SIMPLE, "PauseFlag = 3");
    const long atHold = fakecore::loops();
    panel.clear();
    command(ID_UPDATE_WINDOW);
    EXPECT_EQ(statusLines(),
              std::vector<std::string>{"Held before the SIMPLE corrections, iteration " + std::to_string(atHold + 1)});
    EXPECT_EQ(linesAt(110), std::vector<std::string>{"Pause > Go goes on; Commands > Stop ends the run"});
    EXPECT_EQ(fakecore::loops(), atHold) << "held runs do not loop";

    holdAt(ID_PAUSE_AFTER_SIMPLE, "PauseFlag = 4");
    panel.clear();
    command(ID_UPDATE_WINDOW);
    EXPECT_EQ(statusLines(),
              std::vector<std::string>{"Held after the SIMPLE corrections, iteration " + std::to_string(atHold + 1)});
    command(ID_PAUSE_GO);
    EXPECT_TRUE(waitFor([&] { return fakecore::loops() > atHold + 1; }));
    EXPECT_TRUE(waitFor([] { return !computationHeld(); }));
}

TEST_F(CommandsTest, AfterBedchangeStopsNoPoint) {
    fakecore::setWaterRunPoints({3, 4, 5, 6, 12});
    command(ID_PAUSE_AFTER_BEDCHANGE);
    command(ID_WATER_FLOW);
    EXPECT_TRUE(waitFor([] { return fakecore::loops() >= 3; }));
    EXPECT_EQ(PauseFlag.load(), 60);
    EXPECT_TRUE(statusIs(Marker)) << "no wait text: " << StatusText.get();
}

TEST_F(CommandsTest, WaterFlowStartsOneRunInAThreadOfItsOwn) {
    const long before = frame->redrawCount();
    // Two commands back to back: the second finds the first one's guard.
    command(ID_WATER_FLOW);
    command(ID_WATER_FLOW);
    EXPECT_TRUE(statusIs("Another computation is running "));
    EXPECT_EQ(frame->redrawCount(), before + 2) << "the run's start and the refusal redraw";
    ASSERT_TRUE(waitFor([] { return RunState.load() == 1 && fakecore::loops() > 0; }));
    EXPECT_EQ(fakecore::countOf("waterFlowThread"), 1);
    for (const fakecore::Call& c : fakecore::calls()) {
        if (c.name == "waterFlowThread") {
            EXPECT_NE(c.thread, std::this_thread::get_id());
        }
    }

    fakecore::stopRuns();
    ASSERT_TRUE(waitFor([] { return !computationActive(); }));
    EXPECT_EQ(RunState.load(), 0);

    // The start-up run holds the guard through all its letters.
    fakecore::reset();
    ASSERT_TRUE(tryBeginComputation());
    StatusText.set(Marker);
    command(ID_WATER_FLOW);
    EXPECT_TRUE(statusIs("Another computation is running "));
    EXPECT_TRUE(fakecore::calls().empty());
    endComputation();
}

TEST_F(CommandsTest, SedimentRunLeavesTheWindowFree) {
    command(ID_SEDIMENTS);
    ASSERT_TRUE(waitFor([] { return RunState.load() == 2 && fakecore::loops() > 0; }));
    ASSERT_EQ(fakecore::countOf("sedimentThread"), 1);
    EXPECT_NE(fakecore::calls().back().thread, std::this_thread::get_id());

    // The window handles commands while the run goes on.
    const long before = frame->redrawCount();
    command(ID_UPDATE_WINDOW);
    EXPECT_EQ(frame->redrawCount(), before + 1);
    EXPECT_TRUE(computationActive());

    // A second run of either kind is refused.
    for (int id : {ID_SEDIMENTS, ID_WATER_FLOW}) {
        StatusText.set(Marker);
        command(id);
        EXPECT_TRUE(statusIs("Another computation is running "));
    }
    EXPECT_EQ(fakecore::countOf("sedimentThread"), 1);
    EXPECT_EQ(fakecore::countOf("waterFlowThread"), 0);

    holdAt(ID_PAUSE_BEFORE_BEDCHANGE, "PauseFlag = 12");
    const long step = fakecore::loops() + 1;
    panel.clear();
    command(ID_UPDATE_WINDOW);
    EXPECT_EQ(statusLines(), std::vector<std::string>{"Held before the bed change, time step " + std::to_string(step)});
    EXPECT_EQ(linesAt(110), std::vector<std::string>{"Pause > Go goes on; Commands > Stop ends the run"});
}

TEST_F(CommandsTest, WritersWaitForAHeldRunReadersForNone) {
    startFakeRun();
    const int writers[] = {ID_SAVE_RESULT, ID_SAVE_GEODATA, ID_WRITE_CONTROL_NEW};
    const int readers[] = {ID_READ_TIMEI,        ID_READ_GEODATA, ID_READ_UNSTRUC,
                           ID_FILTER_VELOCITIES, ID_CONVERT_STL,  ID_WRITE_OPENFOAM};
    // While the run is held its wait text, copied at every poll, may win the
    // race for the status line, so the text is looked at only before.
    bool held = false;
    auto expectRefused = [&](int id) {
        SCOPED_TRACE(id);
        StatusText.set(Marker);
        panel.clear();
        const long before = frame->redrawCount();
        command(id);
        EXPECT_EQ(frame->redrawCount(), before + 1);
        if (!held) {
            EXPECT_EQ(statusLines(), std::vector<std::string>{"Another computation is running "});
        }
    };
    for (int id : writers) expectRefused(id);
    for (int id : readers) expectRefused(id);
    EXPECT_EQ(fakecore::callNames(), std::vector<std::string>({"waterFlowThread"}));

    holdAt(ID_PAUSE_BEFORE_SIMPLE, "PauseFlag = 3");
    held = true;
    command(ID_SAVE_RESULT);
    command(ID_WRITE_CONTROL_NEW);
    const std::vector<fakecore::Call> calls = fakecore::calls();
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(calls[i].held) << calls[i].name << " ran outside the hold";
        EXPECT_EQ(calls[i].thread, std::this_thread::get_id());
    }
    for (int id : readers) expectRefused(id);
    EXPECT_EQ(fakecore::calls().size(), 3u);
    EXPECT_TRUE(computationHeld());
}

// The grid readers pass the pause points of the grid rebuild; in their own
// thread a point can hold them without blocking the window.
TEST_F(CommandsTest, GridReaderCanBeHeldAtItsPausePoint) {
    command(ID_PAUSE_BEFORE_REGRID);
    command(ID_READ_ALLDATA);
    ASSERT_TRUE(waitFor([] { return computationHeld() && statusIs("PauseFlag = 5, before interpolation"); }));
    const long before = frame->redrawCount();
    command(ID_UPDATE_WINDOW);
    EXPECT_EQ(frame->redrawCount(), before + 1);
    holdAt(ID_PAUSE_AFTER_INTERPOLATION, "PauseFlag = 6, after interpolation");
    command(ID_PAUSE_GO);
    EXPECT_TRUE(waitFor([] { return !computationActive(); }));
    EXPECT_EQ(fakecore::callNames(), std::vector<std::string>{"readAlldata"});
}

// Water quality and Bed interpolations run what letters C and V of F 2 run,
// in a computation thread under the same guard as the other runs; without a
// grid they say so and run nothing.
TEST_F(CommandsTest, WaterQualityAndBedInterpolationsRunTheirLetters) {
    // Something for Water quality to compute: two constituents on a flow.
    double column[4] = {};
    double* rows[2] = {column, column};
    Cwq = rows;
    Fint(50) = 2;
    recordFlowOutcome(FlowOutcome::Converged);
    const struct {
        int id;
        int letter;
        const char* done;
    } cases[] = {
        {ID_WATER_QUALITY, 'C', "Water quality: Have computed 2 water-quality constituents (F 50) on the steady flow"},
        {ID_BED_INTERPOLATIONS, 'V', "Bed interpolations: Have interpolated the bed levels from geodata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        fakecore::reset();
        GridInMemory = 0;
        command(c.id);
        EXPECT_TRUE(waitFor([] { return !computationActive(); }));
        EXPECT_TRUE(fakecore::calls().empty());
        EXPECT_TRUE(pumpUntil([&] { return frame->notice().find("No grid loaded in memory yet") != std::string::npos; }))
            << frame->notice();

        GridInMemory = 1;
        command(c.id);
        EXPECT_TRUE(waitFor([] { return !computationActive(); }));
        ASSERT_EQ(fakecore::calls().size(), 1u);
        EXPECT_EQ(fakecore::calls()[0].name, "runLetter");
        EXPECT_EQ(fakecore::calls()[0].args, std::vector<int>{c.letter});
        EXPECT_NE(fakecore::calls()[0].thread, std::this_thread::get_id());
        EXPECT_TRUE(pumpUntil([&] { return frame->notice().find(c.done) != std::string::npos; })) << frame->notice();

        // Refused beside a run.
        fakecore::reset();
        startFakeRun();
        command(c.id);
        EXPECT_EQ(fakecore::countOf("runLetter"), 0);
        EXPECT_NE(frame->notice().find("refused, another computation is running"), std::string::npos);
        fakecore::stopRuns();
        ASSERT_TRUE(waitFor([] { return !computationActive(); }));
    }
    Cwq = nullptr;
    Fint(50) = 0;
    resetFlowOutcome();
}

// Water quality computes only what there is to compute, constituents (F 50)
// on a flow in memory, and says what it computed; otherwise it says that
// there was nothing to compute, and why, and runs nothing (its progress text
// "Loop0 0 0 0" was the notice).
TEST_F(CommandsTest, WaterQualitySaysWhatItComputedOrWhyNothing) {
    double column[4] = {};
    double* rows[3] = {column, column, column};
    const double f17 = Freal(17);
    const int k1 = Kint(1, 1);
    const struct {
        const char* name;
        int constituents;  // F 50
        bool arrays;       // Cwq allocated
        int flow;          // 0 none, 1 computed, 2 read from a result, 3 from alldata
        double timeStep;   // F 17
        const char* notice;
    } cases[] = {
        {"no F 50", 0, false, 1, 0, "Water quality: Nothing to compute: the control file gives no water-quality "
                                    "constituents (F 50)"},
        {"no flow", 3, true, 0, 0, "Water quality: Nothing to compute: no flow yet; compute the water flow or read a "
                                   "result first"},
        {"steady flow computed", 1, true, 1, 0,
         "Water quality: Have computed 1 water-quality constituent (F 50) on the steady flow"},
        {"a result read", 3, true, 2, 0,
         "Water quality: Have computed 3 water-quality constituents (F 50) on the steady flow"},
        {"alldata read, transient", 3, true, 3, 10,
         "Water quality: Have computed 3 water-quality constituents (F 50) over 6 time steps, to 60 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakecore::reset();
        Fint(50) = c.constituents;
        Cwq = c.arrays ? rows : nullptr;
        resetFlowOutcome();
        if (c.flow == 1) recordFlowOutcome(FlowOutcome::Converged);
        ResultsRead = c.flow == 2;
        AlldataRead = c.flow == 3;
        Freal(17) = c.timeStep;
        Kint(1, 1) = 6;
        stimet = 60;
        command(ID_WATER_QUALITY);
        EXPECT_TRUE(waitFor([] { return !computationActive(); }));
        EXPECT_TRUE(pumpUntil([&] { return frame->notice().find(c.notice) != std::string::npos; })) << frame->notice();
        const bool computes = c.constituents > 0 && c.flow != 0;
        EXPECT_EQ(fakecore::countOf("runLetter"), computes ? 1 : 0);
    }
    Cwq = nullptr;
    Fint(50) = 0;
    ResultsRead = AlldataRead = 0;
    Freal(17) = f17;
    Kint(1, 1) = k1;
    stimet = 0;
    resetFlowOutcome();
}

// A notice belongs to its run: a new run clears the last one's verdict (a
// stop at iteration 740 is not this run's), and its own verdict replaces the
// start when it ends.
TEST_F(CommandsTest, ANewRunClearsTheLastRunsNotice) {
    startFakeRun();
    command(ID_STOP_RUN);
    ASSERT_TRUE(waitFor([] { return !computationActive(); }));
    EXPECT_TRUE(pumpUntil(
        [&] { return frame->notice().find("Water flow: Run stopped by the user") != std::string::npos; }))
        << frame->notice();

    fakecore::reset();
    startFakeRun();
    EXPECT_EQ(frame->notice().find("Run stopped by the user"), std::string::npos) << frame->notice();
    EXPECT_NE(frame->notice().find("Water flow: started"), std::string::npos) << frame->notice();
    panel.clear();
    command(ID_UPDATE_WINDOW);
    for (const std::string& line : linesAt(280)) EXPECT_EQ(line.find("stopped"), std::string::npos) << line;
}

// A run's verdict is shown when the run ends, whatever the update setting
// (stopped, or one redraw in 100 s), and stamped with the time the run ended,
// not with the time someone next looked.
TEST_F(CommandsTest, TheVerdictShowsWhenTheRunEndsWhateverTheUpdates) {
    for (const int updates : {ID_STOP_UPDATES, ID_UPDATE_100S}) {
        SCOPED_TRACE(updates == ID_STOP_UPDATES ? "updates stopped" : "an update every 100 s");
        fakecore::reset();
        startFakeRun();
        command(updates);
        command(ID_STOP_RUN);
        ASSERT_TRUE(waitFor([] { return !computationActive(); }));
        const std::string endedAt = stampedNotice("x", lastComputationEnd());
        // Nothing is pumped for a while: the notice keeps the run's own time.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        EXPECT_TRUE(pumpUntil(
            [&] { return frame->notice().find("Water flow: Run stopped by the user") != std::string::npos; }))
            << frame->notice();
        EXPECT_EQ(frame->notice().substr(0, 9), endedAt.substr(0, 9)) << frame->notice();
        command(ID_STOP_UPDATES);
    }
}

// Stop ends the run at the end of its current loop (a real run: its iteration
// or time step), also one held at a pause point; with nothing running it says
// so. The Pause items show the armed pause by their check mark.
TEST_F(CommandsTest, StopEndsTheRunAndThePauseItemsShowTheArmedPause) {
    command(ID_STOP_RUN);
    EXPECT_NE(frame->notice().find("Stop: no computation is running"), std::string::npos) << frame->notice();
    EXPECT_EQ(StopRequested.load(), 0);

    auto checked = [&](int id) {
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return frame->GetMenuBar()->IsChecked(id);
    };
    EXPECT_TRUE(checked(ID_PAUSE_GO));
    EXPECT_FALSE(checked(ID_PAUSE_BEFORE_SIMPLE));
    startFakeRun();
    holdAt(ID_PAUSE_BEFORE_SIMPLE, "PauseFlag = 3");
    EXPECT_TRUE(checked(ID_PAUSE_BEFORE_SIMPLE));
    EXPECT_FALSE(checked(ID_PAUSE_GO));
    EXPECT_FALSE(checked(ID_PAUSE_AFTER_SIMPLE));

    command(ID_STOP_RUN);
    EXPECT_TRUE(waitFor([] { return !computationActive(); })) << "the held run is let go and stops";
    EXPECT_EQ(RunState.load(), 0);
    EXPECT_TRUE(checked(ID_PAUSE_GO));
    EXPECT_EQ(StopRequested.load(), 0) << "the run took the request";
}

// A refusal during a run goes to the window's own notice line, which the run
// does not write: a second later it is still on screen, while the status
// line has long been overwritten by the run.
TEST_F(CommandsTest, ARefusalDuringARunIsStillOnScreenASecondLater) {
    startFakeRun();
    command(ID_UPDATE_1S);
    command(ID_SAVE_RESULT);
    const std::string refusal = frame->notice();
    EXPECT_NE(refusal.find("Save result: refused, another computation is running"), std::string::npos) << refusal;
    StatusText.set("the run's own text ");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1100);
    while (std::chrono::steady_clock::now() < until) pumpOnce();
    panel.clear();
    command(ID_UPDATE_WINDOW);
    std::vector<std::string> below;
    for (const RecordingCanvas::Primitive& p : panel.primitives())
        if (p.kind == RecordingCanvas::Kind::Text && p.ys[0] >= 280) below.push_back(p.text);
    ASSERT_FALSE(below.empty());
    EXPECT_EQ(below[0], refusal);
    EXPECT_EQ(statusLines(), std::vector<std::string>{"the run's own text "});
}

// The tooltip holds whole what the panel cuts, and only what stands: while a
// run rewrites its status line every second the tooltip stays as it was (a
// tooltip renewed every second opened again and again over the panel); the
// long line the run ends with is in it whole; with nothing cut there is none.
TEST_F(CommandsTest, TheTooltipHoldsWhatIsCutAndStaysWhileARunGoes) {
    StatusText.set("short ");
    command(ID_UPDATE_WINDOW);
    EXPECT_TRUE(frame->GetToolTipText().empty()) << frame->GetToolTipText();

    startFakeRun();
    const wxString atStart = frame->GetToolTipText();
    for (int k = 1; k <= 3; ++k) {
        StatusText.set(std::to_string(100 * k) + " ResMax: " + std::string(150, 'r'));
        command(ID_UPDATE_WINDOW);
        EXPECT_EQ(frame->GetToolTipText(), atStart) << "renewed while the run goes, at " << k;
    }
    fakecore::stopRuns();
    ASSERT_TRUE(waitFor([] { return !computationActive(); }));
    const std::string verdict = "Solution not converged after 50 iterations, largest residual 8.560193e+02 for "
                                "equation 6, and the water surface (F 36 0 with G 6) was not updated in the run";
    StatusText.set(verdict);
    command(ID_UPDATE_WINDOW);
    // Whole, and with the equation named as the panel's residual lines name it.
    const std::string shown = "Solution not converged after 50 iterations, largest residual 8.560193e+02 for "
                              "equation 6 (epsilon), and the water surface (F 36 0 with G 6) was not updated in "
                              "the run";
    EXPECT_NE(frame->GetToolTipText().Find(shown), wxNOT_FOUND) << frame->GetToolTipText();
}

// Geodata points in memory for one test.
class GeodataPoints {
public:
    explicit GeodataPoints(std::vector<double> xyz) {
        const std::size_t n = xyz.size() / 3;
        for (std::vector<double>* a : {&x_, &y_, &z_}) a->assign(n + 5002, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            x_[i] = xyz[3 * i];
            y_[i] = xyz[3 * i + 1];
            z_[i] = xyz[3 * i + 2];
        }
        xg = x_.data();
        yg = y_.data();
        zg = z_.data();
        NoGeoPoints = static_cast<int>(n);
    }
    ~GeodataPoints() {
        xg = yg = zg = nullptr;
        NoGeoPoints = 0;
    }

private:
    std::vector<double> x_, y_, z_;
};

TEST_F(CommandsTest, SaveGeodataWritesThePointsAndTheEndLine) {
    {
        GeodataPoints points({1, 2, 3, 4, 5, 6});
        const long before = frame->redrawCount();
        command(ID_SAVE_GEODATA);
        EXPECT_EQ(readFile("geodata.dat"), "E 1.000000 2.000000 3.000000\nE 4.000000 5.000000 6.000000\nZ 0 0 0\n");
        EXPECT_TRUE(statusIs("Have written geodata.dat")) << StatusText.get();
        EXPECT_EQ(frame->redrawCount(), before + 1);
        // Written again: named again.
        StatusText.set(Marker);
        command(ID_SAVE_GEODATA);
        EXPECT_TRUE(statusIs("Have written geodata.dat")) << StatusText.get();
    }

    // No points, or arrays that a failed reading left null: the file stays,
    // and the status line says why.
    std::ofstream("geodata.dat") << "old\n";
    command(ID_SAVE_GEODATA);
    EXPECT_TRUE(statusIs("No geodata points in memory: geodata.dat is not written ")) << StatusText.get();
    StatusText.set(Marker);
    NoGeoPoints = 2;
    command(ID_SAVE_GEODATA);
    NoGeoPoints = 0;
    EXPECT_EQ(readFile("geodata.dat"), "old\n");
    EXPECT_TRUE(statusIs("Nothing was written, see the log 'ravavu' ")) << StatusText.get();
    fs::remove("geodata.dat");
    command(ID_SAVE_GEODATA);
    EXPECT_FALSE(fs::exists("geodata.dat"));
}

TEST_F(CommandsTest, SaveGeodataReportsFilesItCannotWrite) {
    GeodataPoints points({1, 2, 3});
    fs::create_directory("geodata.dat");
    command(ID_SAVE_GEODATA);
    EXPECT_TRUE(statusIs("Error opening geodata.dat file ")) << StatusText.get();
    EXPECT_TRUE(fs::is_directory("geodata.dat"));
    fs::remove("geodata.dat");

    // A full disk shows when the buffer is written out.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", "geodata.dat");
    StatusText.set(Marker);
    command(ID_SAVE_GEODATA);
    EXPECT_TRUE(statusIs("Error writing geodata.dat file ")) << StatusText.get();
    EXPECT_TRUE(fileWriteFailed()) << "the program's end must not report success";
}

TEST_F(CommandsTest, ReadGeodataReportsWhatTheReaderDid) {
    const struct {
        double result;
        const char* readerText;
        const char* shown;
    } cases[] = {
        {0, nullptr, " Have read geodata file       "},
        {-1, nullptr, " Could not read geodata file       "},
        {-2, nullptr, " Could not read geodata file       "},
        {-2, "could not open file geodata, geodatk, geodatm, geodatn or trumvel ",
         "could not open file geodata, geodatk, geodatm, geodatn or trumvel "},
        {240080, nullptr, " Could not read geodata file       "},
        {0, "could not open file geodatm ", "could not open file geodatm "},
        {0, nullptr, " Have read geodata file       "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        fakecore::reset();
        fakecore::setGeodataResult(c.result, c.readerText);
        panel.clear();
        command(ID_READ_GEODATA);
        EXPECT_EQ(statusLines(), (std::vector<std::string>{" Reading geodata file       ", c.shown}));
        EXPECT_EQ(fakecore::callNames(), std::vector<std::string>{"readGeodata"});
        EXPECT_EQ(fakecore::calls()[0].thread, std::this_thread::get_id());
    }
}

TEST_F(CommandsTest, ConvertStlShowsTheResult) {
    const struct {
        int result;
        const char* shown;
    } cases[] = {{0, "Have converted STL file "}, {-1, "Error: STL file not read "}, {3, Marker}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        fakecore::setConvertResult(c.result);
        StatusText.set(Marker);
        const long before = frame->redrawCount();
        command(ID_CONVERT_STL);
        EXPECT_TRUE(statusIs(c.shown)) << StatusText.get();
        EXPECT_EQ(frame->redrawCount(), before + 1) << "the panel shows it";
    }
    EXPECT_EQ(fakecore::countOf("convertStlToVegdata"), 3);
}

class RecordingDialogs : public DialogService {
public:
    int messageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) override {
        ++calls;
        this->message = message;
        this->caption = caption;
        this->style = style;
        this->parent = parent;
        return answer;
    }
    int answer = wxOK;
    int calls = 0;
    wxString message, caption;
    long style = 0;
    wxWindow* parent = reinterpret_cast<wxWindow*>(1);
};

TEST_F(CommandsTest, AboutShowsTheLongName) {
    RecordingDialogs box;
    setDialogService(&box);
    command(ID_ABOUT);
    setDialogService(nullptr);
    EXPECT_EQ(box.calls, 1);
    EXPECT_EQ(box.caption, "KOBRU 2");
    EXPECT_EQ(box.message, "KOBRU 2 - three-dimensional water flow, sediment transport and bed changes");
    EXPECT_EQ(box.style, wxOK | wxCENTRE);
    EXPECT_EQ(box.parent, nullptr);
}

// Quit: the order of the windows, the timer, the case folder, the end of the process.
std::vector<std::string> closedOrder;
std::vector<int> endCodes;
bool writerReleasedAtEnd = false;
std::atomic<bool> writerReleased{false};

void recordEnd(int code) {
    endCodes.push_back(code);
    writerReleasedAtEnd = writerReleased.load() && FileWriteScope::activeWriters() == 0;
}

wxFrame* testWindow(const std::string& name) {
    wxFrame* w = new wxFrame(nullptr, wxID_ANY, name);
    w->Bind(wxEVT_CLOSE_WINDOW, [name](wxCloseEvent& e) {
        closedOrder.push_back(name);
        e.Skip();
    });
    w->Show(true);
    return w;
}

// Puts a stand-in window into a table of another window kind: Quit only
// compares the entries with the open windows.
template <class T>
T* entry(wxFrame* w) {
    return reinterpret_cast<T*>(static_cast<void*>(w));
}

TEST_F(CommandsTest, QuitClosesEveryWindowInItsOrder) {
    closedOrder.clear();
    endCodes.clear();
    // Created in another order than they close.
    wxFrame* input = testWindow("input frame");
    ContourVectorWindows[0] = entry<ContourVectorFrame>(testWindow("contour-vector 0"));
    ProfileWindows[1] = entry<ProfileFrame>(testWindow("cross-section 1"));
    LongWindows[0] = entry<LongFrame>(testWindow("long 0"));
    ContourMapWindows[9] = entry<ContourMapFrame>(testWindow("contour 9"));
    ContourMapWindows[2] = entry<ContourMapFrame>(testWindow("contour 2"));
    DischargeEditorWindow = entry<DischargeEditorFrame>(testWindow("discharge editor"));
    GridEditorWindow = entry<GridEditorFrame>(testWindow("grid editor"));
    MapWindows[3] = entry<MapFrame>(testWindow("plan 3"));
    MapWindows[0] = entry<MapFrame>(testWindow("plan 0"));
    (void)input;
    command(ID_UPDATE_1S);
    ASSERT_NE(MainTimer, nullptr);
    // The folder this program took; the process ends without its exit handlers.
    ASSERT_EQ(lockCaseFolder().state, CaseFolderLock::Taken);
    ASSERT_TRUE(fs::exists(CaseFolderLockName));

    const ProgramEnd previous = setProgramEnd(recordEnd);
    command(ID_QUIT);
    setProgramEnd(previous);
    frame = nullptr;
    EXPECT_FALSE(fs::exists(CaseFolderLockName)) << "the next start would take the folder over";

    EXPECT_EQ(closedOrder, (std::vector<std::string>{"plan 0", "plan 3", "grid editor", "discharge editor",
                                                     "contour 2", "contour 9", "long 0", "cross-section 1",
                                                     "contour-vector 0", "input frame"}));
    EXPECT_EQ(MainTimer, nullptr);
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_NE(MapWindows[0], nullptr) << "the tables are not cleared";
    EXPECT_TRUE(pumpUntil(allWindowsGone));

    std::fill(std::begin(MapWindows), std::end(MapWindows), nullptr);
    std::fill(std::begin(ContourMapWindows), std::end(ContourMapWindows), nullptr);
    std::fill(std::begin(ContourVectorWindows), std::end(ContourVectorWindows), nullptr);
    std::fill(std::begin(LongWindows), std::end(LongWindows), nullptr);
    std::fill(std::begin(ProfileWindows), std::end(ProfileWindows), nullptr);
    GridEditorWindow = nullptr;
    DischargeEditorWindow = nullptr;
}

// A file the run could not write makes the end of the program a failure.
TEST_F(CommandsTest, QuitAfterAFileThatCouldNotBeWrittenEndsWithTheWriteStatus) {
    endCodes.clear();
    recordWriteFailure();
    const ProgramEnd previous = setProgramEnd(recordEnd);
    command(ID_QUIT);
    setProgramEnd(previous);
    frame = nullptr;
    EXPECT_EQ(endCodes, std::vector<int>{WriteFailedExit});
}

TEST_F(CommandsTest, QuitWaitsForAFileBeingWritten) {
    endCodes.clear();
    writerReleased = false;
    std::atomic<bool> writing{false};
    std::thread writer([&] {
        FileWriteScope scope;
        writing = true;
        waitFor([] { return statusIs(" Waiting for file writing to end "); });
        writerReleased = true;
    });
    ASSERT_TRUE(waitFor([&] { return writing.load(); }));
    const ProgramEnd previous = setProgramEnd(recordEnd);
    command(ID_QUIT);
    setProgramEnd(previous);
    frame = nullptr;
    writer.join();
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_TRUE(writerReleasedAtEnd) << "the process would have ended inside the write";
    const std::vector<std::string> lines = statusLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " Waiting for file writing to end ");
}

// Quit during a run asks first: No keeps the program and the run; Yes logs
// the abandoned run and ends the program with exit code 0.
TEST_F(CommandsTest, QuitDuringARunAsksFirstAndLogsTheAbandonedRun) {
    RecordingDialogs box;
    box.answer = wxNO;
    setDialogService(&box);
    startFakeRun();
    command(ID_QUIT);
    setDialogService(nullptr);
    EXPECT_EQ(box.calls, 1);
    EXPECT_NE(box.message.Find("abandon"), wxNOT_FOUND) << box.message;
    EXPECT_NE(box.style & wxYES_NO, 0);
    EXPECT_TRUE(computationActive()) << "No keeps the run";
    EXPECT_TRUE(frame->IsShown());

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RecordingDialogs yes;
            yes.answer = wxYES;
            setDialogService(&yes);
            // The end looks into the log first: 4 when the line is missing.
            setProgramEnd([](int code) {
                std::ifstream log("ravavu");
                const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
                std::fflush(nullptr);
                std::_Exit(text.find("Run abandoned by the user (Quit) at iteration") == std::string::npos ? 4 : code);
            });
            holdAt(ID_PAUSE_BEFORE_SIMPLE, "PauseFlag = 3");
            command(ID_QUIT);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}
}  // namespace
