// Where an editor's refusal shows: in the editor the user acted in, on its own
// notice line, which the running computation does not write, and in the main
// window's notice as well (the editors open over the main window).
#include "gui/tests/wx_test_support.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/run/computation_guard.h"
#include "gui/common/canvas.h"
#include "gui/common/window_geometry.h"
#include "gui/main/discharge_editor.h"
#include "gui/main/editor_state.h"
#include "gui/main/grid_editor_frame.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>

#include <chrono>
#include <functional>
#include <string>

namespace {
namespace editor_notice_wx_test {

void idle(wxWindow* window) {
    wxIdleEvent event;
    window->GetEventHandler()->ProcessEvent(event);
}

// One block of 3 x 12 columns of five cells on a 1 m grid, the main window,
// and a computation held as a run holds it.
class EditorNoticeTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        BoxGridShape s;
        s.nx1 = 3;
        s.ny = 12;
        s.nz = 5;
        buildBoxGrid(s);
        resetDischargeGroups();
        main = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
        main->Show(true);
    }
    void TearDown() override {
        setMouseSource(nullptr);
        if (holding) endComputation();
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        GridEditorWindow = nullptr;
        DischargeEditorWindow = nullptr;
        resetDischargeGroups();
        CaseFolderTest::TearDown();
    }

    KOBRUFrame* main = nullptr;
    FakeMouseSource mouse;
    bool holding = false;
};

// The editor to act in: how to open it, what the user does there that is
// refused, and the editor's notice and drawing.
struct EditorCase {
    const char* name;
    std::function<wxFrame*(KOBRUFrame*)> open;
    std::function<void(wxFrame*, FakeMouseSource&)> act;
    const char* refusal;
    std::function<std::string(wxFrame*)> notice;
    std::function<void(wxFrame*, Canvas*)> draw;  // redraws, also on the canvas (null: none)
};

TEST_F(EditorNoticeTest, ARefusalInAnEditorDuringARunStaysInThatEditor) {
    const EditorCase cases[] = {
        {"grid editor",
         [](KOBRUFrame* m) -> wxFrame* {
             menuCommand(m, ID_GRID_EDITOR);
             return GridEditorWindow;
         },
         [](wxFrame* e, FakeMouseSource&) { menuCommand(e, GE_SIDES); },
         "Grid editor: refused, another computation is running",
         [](wxFrame* e) { return static_cast<GridEditorFrame*>(e)->notice(); },
         [](wxFrame* e, Canvas* c) {
             auto* g = static_cast<GridEditorFrame*>(e);
             g->setRecorder(c);
             g->DrawGridEditor();
             g->setRecorder(nullptr);
         }},
        // A pick on a group that has no room left, held over several idle
        // times: one refusal.
        {"discharge editor",
         [](KOBRUFrame* m) -> wxFrame* {
             menuCommand(m, ID_DISCHARGE_EDITOR);
             return DischargeEditorWindow;
         },
         [](wxFrame* e, FakeMouseSource& mouse) {
             auto* d = static_cast<DischargeEditorFrame*>(e);
             d->ViewZoom = 0.5;
             d->OffsetX = d->OffsetY = 60;
             d->DrawDischargeEditor();
             // Full of side points elsewhere (an earlier edit's may be left beyond the count).
             DischargeGroup& full = DischargeGroups[1];
             for (int k = 0; k < MaxGroupSidePoints; ++k) full.sidex[k] = full.sidey[k] = -1e6 - k;
             full.nosides = MaxGroupSidePoints;
             menuCommand(d, ID_DE_ADD_ONE);
             mouse.framePosition = wxPoint(300, 120);
             mouse.windowUnderPointer = d;
             mouse.sample.left = true;
             const double x = d->OffsetX + d->ViewScale * (0.0 - d->WorldMinX);
             const double y = d->WindowHeight - d->OffsetY - d->ViewScale * (5 - 1.5 - d->WorldMinY);
             mouse.sample.screen = mouse.framePosition + wxPoint(static_cast<int>(x), static_cast<int>(y));
             setMouseSource(&mouse);
             idle(d);
             idle(d);
             mouse.sample.left = false;
             idle(d);
         },
         "Discharge editor: refused, discharge group 1 is full",
         [](wxFrame* e) { return static_cast<DischargeEditorFrame*>(e)->notice(); },
         [](wxFrame* e, Canvas* c) {
             auto* d = static_cast<DischargeEditorFrame*>(e);
             d->setRecorder(c);
             d->DrawDischargeEditor();
             d->setRecorder(nullptr);
         }},
    };
    for (const EditorCase& c : cases) {
        SCOPED_TRACE(c.name);
        wxFrame* editor = c.open(main);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return editor->IsShownOnScreen(); }));
        ASSERT_TRUE(tryBeginComputation());
        holding = true;
        c.act(editor, mouse);
        const std::string notice = c.notice(editor);
        EXPECT_NE(notice.find(c.refusal), std::string::npos) << notice;
        EXPECT_EQ(main->notice(), notice) << "the main window's notice has it as well";
        const std::string logged = log();
        std::size_t lines = 0;
        for (std::size_t at = logged.find(c.refusal); at != std::string::npos; at = logged.find(c.refusal, at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << "logged once\n" << logged;
        EXPECT_NE(logged.find("Window: " + notice + "\n"), std::string::npos) << logged;

        // The run writes the status line; a second later the editor still shows the refusal.
        StatusText.set("the run's own text ");
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1100);
        while (std::chrono::steady_clock::now() < until) pumpOnce();
        RecordingCanvas picture;
        c.draw(editor, &picture);
        int shown = 0;
        for (const RecordingCanvas::Primitive& p : picture.primitives())
            if (p.kind == RecordingCanvas::Kind::Text && p.text == notice) {
                ++shown;
                EXPECT_TRUE(p.textColourSet && p.textColour == (CanvasColour{255, 0, 0})) << "a refusal is red";
            }
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(c.notice(editor), notice);

        endComputation();
        holding = false;
        setMouseSource(nullptr);
        editor->Close(true);
        ASSERT_TRUE(pumpUntil([] { return GridEditorWindow == nullptr && DischargeEditorWindow == nullptr; }));
    }
}

}  // namespace editor_notice_wx_test
}  // namespace
