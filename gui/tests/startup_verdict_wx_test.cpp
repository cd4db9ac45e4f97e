// The start-up run in the windows, on the real core: once it has finished,
// the main window says how it ended, in the status line and in the notice
// with the status the batch program kobru_run ends the same run with, and an
// error in a box as well (before, every ending read " Initial run finished").
#include "gui/tests/wx_test_support.h"
#include "support/case_folder.h"

#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/run/computation_guard.h"
#include "core/run/run_control.h"
#include "gui/common/canvas.h"
#include "gui/common/dialogs.h"
#include "gui/main/app.h"
#include "gui/main/kobru_frame.h"
#include "gui/views/map_frame.h"

#include <wx/msgdlg.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace startup_verdict_wx_test {
namespace {
// Message boxes answered at once, their captions and texts kept.
class RecordingDialogs : public DialogService {
public:
    int messageBox(const wxString& message, const wxString& caption, long style, wxWindow*) override {
        messages.push_back((caption + "|" + message).ToStdString());
        styles.push_back(style);
        return wxOK;
    }
    std::vector<std::string> messages;
    std::vector<long> styles;
};

// Runs the window's events until cond holds; false after a generous limit
// (a loaded machine may take seconds for a start-up run).
bool pumpFor(const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pumpOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class StartupVerdictWx : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        setDialogService(&boxes);
    }
    void TearDown() override {
        setDialogService(nullptr);
        CaseFolderTest::TearDown();
    }

    // The sample channel's control file with F 2 as given, each line that
    // begins with an edit's data set replaced by the edit's line (appended
    // when there is none).
    struct Edit {
        std::string dataSet, line;
    };
    void channelCase(const std::string& runLetters, const std::vector<Edit>& edits) {
        const std::filesystem::path sample = std::filesystem::path(KOBRU_EXAMPLES_DIR) / "channel";
        std::filesystem::copy_file(sample / "koosurf", "koosurf", std::filesystem::copy_options::overwrite_existing);
        std::ifstream in(sample / "control");
        std::string control;
        std::vector<bool> used(edits.size(), false);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("F 2 ", 0) == 0) line = "F 2 " + runLetters;
            for (std::size_t k = 0; k < edits.size(); ++k)
                if (line.rfind(edits[k].dataSet + " ", 0) == 0) {
                    line = edits[k].line;
                    used[k] = true;
                }
            control += line + "\n";
        }
        for (std::size_t k = 0; k < edits.size(); ++k)
            if (!used[k]) control += edits[k].line + "\n";
        writeFile("control", control);
    }

    RecordingDialogs boxes;
};

TEST_F(StartupVerdictWx, TheWindowSaysHowTheStartupRunEnded) {
    const struct {
        const char* name;
        const char* letters;
        std::vector<Edit> edits;
        bool faultyTimei;
        int status;          // kobru_run's (the README's exit table)
        const char* line;    // the status line begins so
        const char* advice;  // in the box; null: no box
    } cases[] = {
        {"converged", "YW", {}, false, 0, "Solution converged", nullptr},
        {"not converged", "YW", {{"K 1", "K 1 30 100"}}, false, 3, "Solution not converged after 30 iterations",
         "The start-up run did not converge:"},
        {"continuity", "YW", {{"F 237 2", "F 237 2 5.0"}}, false, 4,
         "Error in continuity, WaterSolve. Defect = 5000.000000 l/s", "F 237"},
        {"no flow letter", "Y", {}, false, 0, "Initial run finished", nullptr},
        {"no run letter", "yw", {}, false, 2, "No run letter in F 2, nothing computed", nullptr},
        {"time series", "YW", {{"F 17", "F 17 1"}}, true, 2, "Error in 'timei' file: code", "ended early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        boxes.messages.clear();
        channelCase(c.letters, c.edits);
        std::remove("timei");
        if (c.faultyTimei) writeFile("timei", "D 10 1 2 3 4 5 6 7 8 9\nD 5 1 2 3 4 5 6 7 8 9\n");
        KOBRUFrame* frame = openMainWindow(startComputationThread);
        ASSERT_TRUE(pumpFor([&] { return has(frame->notice(), "Start-up run"); })) << frame->notice();

        const std::string status = " Start-up run (kobru_run status " + std::to_string(c.status) + "): ";
        EXPECT_TRUE(has(frame->notice(), status + c.line)) << frame->notice();
        EXPECT_EQ(StatusText.get().rfind(c.line, 0), 0u) << StatusText.get();
        EXPECT_TRUE(has(log(), "Window: ")) << "the notice is logged";
        if (c.advice) {
            ASSERT_EQ(boxes.messages.size(), 1u);
            const std::string& box = boxes.messages[0];
            EXPECT_EQ(box.rfind("KOBRU 2wx error|", 0), 0u) << box;
            EXPECT_TRUE(has(box, c.line)) << box;
            EXPECT_TRUE(has(box, c.advice)) << box;
            EXPECT_TRUE(has(box, "kobru_run ends this run with status " + std::to_string(c.status))) << box;
            EXPECT_TRUE(has(box, "KOBRU and its windows stay open")) << box;
        } else {
            EXPECT_TRUE(boxes.messages.empty()) << boxes.messages[0];
        }
        EXPECT_EQ(startupRunStatus(), c.status) << "the batch program's rule";
        EXPECT_FALSE(frame->followsComputation()) << "the panel's timer stops once the verdict is shown";
        frame->Destroy();
        ASSERT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
    }
    std::remove("timei");
}

// Commands > Stop during the start-up run: the notice says that the run
// stopped, and where (it said "Stop: the run ends at its next iteration or
// time step" to the end).
TEST_F(StartupVerdictWx, AStopsNoticeSaysThatTheRunStopped) {
    channelCase("YW", {});
    KOBRUFrame* frame = openMainWindow(startComputationThread);
    ASSERT_TRUE(pumpFor([] { return RunState.load() == 1 && Iter.load() > 1; }));
    wxCommandEvent stop(wxEVT_MENU, ID_STOP_RUN);
    frame->GetEventHandler()->ProcessEvent(stop);
    EXPECT_TRUE(has(frame->notice(), "Stop: the run ends at its next iteration or time step")) << frame->notice();
    ASSERT_TRUE(pumpFor([&] { return has(frame->notice(), "Start-up run"); })) << frame->notice();
    // No batch status: kobru_run has no Stop, and its 0 says "converged".
    EXPECT_TRUE(has(frame->notice(), "Start-up run stopped by the user, not converged (results as at the stop): "
                                     "Run stopped by the user at iteration "))
        << frame->notice();
    EXPECT_FALSE(has(frame->notice(), "kobru_run status")) << frame->notice();
    EXPECT_TRUE(boxes.messages.empty());
    frame->Destroy();
    ASSERT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
}

// A view opened while the run goes shows where the run ended once it has
// (it kept the time of its opening, 3150 s of a run that ended at 6000 s),
// whatever its own refresh: the run is held (Pause > Before SIMPLE-
// corrections) once it is going, the plan view opened, the run let go to the
// end of its 600 steps of 5 s.
TEST_F(StartupVerdictWx, AViewOpenedDuringTheRunShowsItsEnd) {
    channelCase("YW", {{"K 1", "K 1 600 1"}, {"F 33", "F 33 5 5"}});
    KOBRUFrame* frame = openMainWindow(startComputationThread);
    ASSERT_TRUE(pumpFor([] { return RunState.load() == 1 && stimet > 0; }));
    menuCommand(frame, ID_PAUSE_BEFORE_SIMPLE);
    ASSERT_TRUE(pumpFor([] { return pausedAt() == 3; }));
    ASSERT_LT(stimet, 3000.0) << "held before the end";
    menuCommand(frame, ID_PLAN_VIEW);
    ASSERT_NE(MapWindows[0], nullptr);
    RecordingCanvas drawn;
    MapWindows[0]->setRecorder(&drawn);
    menuCommand(frame, ID_PAUSE_GO);
    ASSERT_TRUE(pumpFor([&] { return has(frame->notice(), "Start-up run"); })) << frame->notice();
    std::string time;
    for (const RecordingCanvas::Primitive& p : drawn.primitives())
        if (p.kind == RecordingCanvas::Kind::Text && p.text.rfind("Time ", 0) == 0) time = p.text;
    EXPECT_EQ(time, "Time 3000.000000 sec.");
    MapWindows[0]->setRecorder(nullptr);
    for (wxWindow* w : wxTopLevelWindows) w->Destroy();
    ASSERT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
}

// A run a window command starts that does not converge is told whole in a
// box, as the start-up run's: every end line of the log and the status.
TEST_F(StartupVerdictWx, AWindowRunThatDoesNotConvergeShowsItsEndLines) {
    channelCase("Y", {{"K 1", "K 1 30 100"}});
    KOBRUFrame* frame = openMainWindow(startComputationThread);
    ASSERT_TRUE(pumpFor([&] { return has(frame->notice(), "Start-up run"); })) << frame->notice();
    boxes.messages.clear();
    menuCommand(frame, ID_WATER_FLOW);
    ASSERT_TRUE(pumpFor([&] { return has(frame->notice(), "Water flow: Solution not converged"); }))
        << frame->notice();
    ASSERT_EQ(boxes.messages.size(), 1u);
    const std::string& box = boxes.messages[0];
    EXPECT_TRUE(has(box, "Water flow: the run did not converge:")) << box;
    EXPECT_TRUE(has(box, "The residual of equation ")) << box;
    EXPECT_TRUE(has(box, "kobru_run ends such a run with status 3")) << box;
    // The notice holds the same lines, one a line.
    EXPECT_TRUE(has(frame->notice(), "\nThe residual of equation ")) << frame->notice();
    frame->Destroy();
    ASSERT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
}
}  // namespace
}  // namespace startup_verdict_wx_test
