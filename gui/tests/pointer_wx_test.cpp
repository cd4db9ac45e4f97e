// Picks and drags with the real pointer, moved and pressed through the X
// server: the editors must read it where the picture shows the face or the
// grid point, to a pixel, with a window manager (openbox, gui.focus) and
// without one (gui.wx). The pointer goes to the screen pixel of a drawn
// element: its pixel in the backing bitmap, placed by where the X server says
// the client area lies.
#include "gui/tests/grid_editor_fixture.h"
#include "gui/tests/wx_test_support.h"
#include "support/box_grid.h"

#include "core/model/records.h"
#include "core/model/title.h"
#include "gui/common/window_geometry.h"
#include "gui/main/discharge_editor.h"
#include "gui/main/editor_state.h"
#include "gui/main/grid_editor_frame.h"
#include "gui/main/grid_editor_view.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <cmath>
#include <cstring>

namespace {
namespace pointer_wx_test {

void idle(wxWindow* w) {
    wxIdleEvent e;
    w->GetEventHandler()->ProcessEvent(e);
}

// Mapped, laid out, on top (and active, where a window manager activates).
void bringForward(wxFrame* w) {
    ASSERT_TRUE(pumpUntil([&] { return w->IsShownOnScreen() && w->GetClientSize().y > 300; }));
    w->Raise();
    w->SetFocus();
    pumpUntil([&] { return w->IsActive(); });
    for (int k = 0; k < 20; ++k) pumpOnce();
}

// Darkness (0 white .. 255 black) of the darkest bitmap pixel within 1 px.
int darkness(const wxImage& img, wxPoint p) {
    int best = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const int x = p.x + dx, y = p.y + dy;
            if (x < 0 || y < 0 || x >= img.GetWidth() || y >= img.GetHeight()) continue;
            best = std::max(best, 255 - (img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y)) / 3);
        }
    return best;
}

// Moves the real pointer to a client pixel of w and lets the X server take it.
void pointAt(wxUIActionSimulator& sim, wxWindow* w, wxPoint client) {
    sim.MouseMove(w->ClientToScreen(client));
    for (int k = 0; k < 10; ++k) pumpOnce();
    wxMilliSleep(20);
}

class PointerDischargeTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        BoxGridShape s;
        s.nx1 = 3;
        s.ny = 12;
        s.nz = 5;
        buildBoxGrid(s);
        resetDischargeGroups();
        std::memset(Title, 0, sizeof Title);
        main = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
        main->Show(true);
    }
    void TearDown() override {
        wxUIActionSimulator().MouseUp();
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
        DischargeEditorWindow = nullptr;
        CaseFolderTest::TearDown();
    }
    KOBRUFrame* main = nullptr;
};

TEST_F(PointerDischargeTest, APressOnTheDrawnFacePicksIt) {
    menuCommand(main, ID_DISCHARGE_EDITOR);
    DischargeEditorFrame* e = DischargeEditorWindow;
    ASSERT_NE(e, nullptr);
    bringForward(e);
    menuCommand(e, ID_DE_ADD_ONE);
    e->DrawDischargeEditor();
    // The west face of column (2, 5): the outline at x = 0, y = 3.5 m.
    const double xo = e->OffsetX + e->ViewScale * (0.0 - e->WorldMinX);
    const double yo = e->WindowHeight - e->OffsetY - e->ViewScale * (3.5 - e->WorldMinY);
    const wxPoint shift = frameOriginBySize(*e);
    const wxPoint client(static_cast<int>(xo) - shift.x, static_cast<int>(yo) - shift.y);
    ASSERT_GT(darkness(e->picture().ConvertToImage(), client), 150) << "the outline is drawn there";

    wxUIActionSimulator sim;
    pointAt(sim, e, client);
    sim.MouseDown();
    ASSERT_TRUE(pumpUntil([&] {
        idle(e);
        return DischargeGroups[1].nosides > 0;
    })) << "the press on the drawn face picks it";
    sim.MouseUp();
    EXPECT_EQ(e->HitI, 1);
    EXPECT_EQ(e->HitJ, 5);
    EXPECT_EQ(DischargeGroups[1].nosides, 1);
    EXPECT_LE(std::fabs(MouseX - xo), 1.0);
    EXPECT_LE(std::fabs(MouseY - yo), 1.0) << "the pointer is read where the face is drawn";
}

class PointerGridEditorTest : public GridEditorPlanTest {
protected:
    void TearDown() override {
        wxUIActionSimulator sim;
        sim.MouseUp();
        sim.MouseUp(wxMOUSE_BTN_RIGHT);
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
        GridEditorWindow = nullptr;
        GridEditorPlanTest::TearDown();
    }
};

// A left press on a drawn grid point picks it; a right press elsewhere moves
// the point under the pointer.
TEST_F(PointerGridEditorTest, ARightDragPutsThePickedPointUnderThePointer) {
    planWithBlockOne();
    BlockID = 1;
    std::memset(Title, 0, sizeof Title);
    KOBRUFrame* main = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
    main->Show(true);
    menuCommand(main, ID_GRID_EDITOR);
    GridEditorFrame* editor = GridEditorWindow;
    ASSERT_NE(editor, nullptr);
    bringForward(editor);
    editor->DrawGridEditor();
    // Grid point (3, 1) on the south side, at (30, 10) m.
    const wxPoint shift = frameOriginBySize(*editor);
    const wxPoint node(static_cast<int>(editorWindowX(*editor, 30.0)) - shift.x,
                       static_cast<int>(editorWindowY(*editor, 10.0)) - shift.y);
    ASSERT_GT(darkness(editor->backing().bitmap().ConvertToImage(), node), 150) << "the south side is drawn there";

    wxUIActionSimulator sim;
    pointAt(sim, editor, node);
    sim.MouseDown();
    ASSERT_TRUE(pumpUntil([&] {
        idle(editor);
        return PickedI == 3;
    }));
    sim.MouseUp();
    EXPECT_EQ(PickedJ, 1);

    const wxPoint target = node + wxPoint(40, -30);
    pointAt(sim, editor, target);
    sim.MouseDown(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(pumpUntil([&] {
        idle(editor);
        return Xgrid[3][1] != 30.0;
    })) << "the right button drags the point";
    sim.MouseUp(wxMOUSE_BTN_RIGHT);
    const double x = editorWindowX(*editor, Xgrid[3][1]) - shift.x;
    const double y = editorWindowY(*editor, Ygrid[3][1]) - shift.y;
    EXPECT_LE(std::fabs(x - target.x), 1.0);
    EXPECT_LE(std::fabs(y - target.y), 1.0) << "the point lands under the pointer";
}

}  // namespace pointer_wx_test
}  // namespace
