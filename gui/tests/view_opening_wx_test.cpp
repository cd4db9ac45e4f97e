// Every view kind at opening: the whole picture of the grid inside the client
// area, clear of the texts' margins, with readable arrows; the arrow keys,
// pressed on the focused window, pan it; every menu item has its command.
#include "gui/tests/wx_test_support.h"

#include "core/model/case_params.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "gui/common/canvas.h"
#include "gui/main/kobru_frame.h"
#include "gui/views/long_frame.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <cstring>
#include <filesystem>

namespace {
namespace view_opening_wx_test {

namespace {
class ViewOpeningTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        ASSERT_TRUE(allWindowsGone());
        std::memset(Title, 0, sizeof Title);
        std::memcpy(Title + 1, "Reach", 5);
        // A channel twelve times longer than wide, as the sample is ten.
        BoxGridShape shape;
        shape.nx1 = 24;
        shape.ny = 4;
        shape.dx = 5.0;
        shape.dy = 2.5;
        shape.nz = 3;
        buildBoxGrid(shape);
    }
    void TearDown() override {
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        std::memset(Title, 0, sizeof Title);
        CaseFolderTest::TearDown();
    }
};

const ViewKind AllKinds[] = {ViewKind::Map, ViewKind::ContourMap, ViewKind::ContourVector, ViewKind::Long,
                             ViewKind::Profile};

TEST_F(ViewOpeningTest, EachPictureLiesInsideItsClientAreaWithReadableArrows) {
    for (ViewKind kind : AllKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        ViewFrame* w = openView(kind);
        ASSERT_NE(w, nullptr);
        // Fitted once the window system has sized the window.
        ASSERT_TRUE(pumpUntil([&] { return w->IsShownOnScreen() && w->GetClientSize().y > 300; }));
        pumpOnce();
        RecordingCanvas canvas;
        w->setRecorder(&canvas);
        menuCommand(w, ID_VIEW_GRID_SHOW);
        w->setRecorder(nullptr);
        const int W = w->ClientWidth, H = w->ClientHeight;
        ASSERT_EQ(wxSize(W, H), w->GetClientSize());

        // Where the picture lies, by the views' mapping.
        const PictureExtent& e = w->drawnExtent();
        ASSERT_TRUE(e.valid);
        const double s = w->MapZoom * e.base;
        const double v = kind == ViewKind::Long ? static_cast<LongFrame*>(w)->VerticalScale : 1.0;
        const double left = w->OffsetX + e.u0 * s, right = w->OffsetX + (e.u0 + e.width) * s;
        const double bottom = H - w->OffsetY - e.v0 * s * v, top = H - w->OffsetY - (e.v0 + e.height) * s * v;
        EXPECT_GE(left, 10);
        EXPECT_LE(right, W - 10);
        EXPECT_GE(top, 8);
        EXPECT_LE(bottom, H - 8);
        EXPECT_GT(right - left, W / 2) << "the channel spans most of the width";
        // Clear of the kind's texts.
        bool inBox = false;
        for (const FitBox& b : w->kindInfo().freeBoxes(W, H))
            inBox = inBox || (left >= b.left - 1 && right <= b.right + 1 && top >= b.top - 1 && bottom <= b.bottom + 1);
        EXPECT_TRUE(inBox);
        // Every grid line drawn lies in the client area.
        int lines = 0;
        for (const RecordingCanvas::Primitive& p : canvas.primitives()) {
            if (p.kind != RecordingCanvas::Kind::Line) continue;
            ++lines;
            for (int k = 0; k < 2; ++k) {
                EXPECT_GE(p.xs[k], 0);
                EXPECT_LE(p.xs[k], W);
                EXPECT_GE(p.ys[k], 0);
                EXPECT_LE(p.ys[k], H);
            }
        }
        EXPECT_GT(lines, 10);
        // The fastest arrow at least 30 pixels long (a cell here is 5 m).
        EXPECT_GE(w->VectorScale * e.base, MinArrowPixels - 1e-9);
        w->Destroy();
        ASSERT_TRUE(pumpUntil(allWindowsGone));
    }
}

// Every item of every view's menus reaches a command of the window ("&Save
// 2D ParaView file" had none); that one writes the plan view of block 1 as
// the main window's "Save paraview2d" does, and the status line names the file.
TEST_F(ViewOpeningTest, EveryMenuItemHasItsCommand) {
    KOBRUFrame* main = new KOBRUFrame(nullptr, "KOBRU 2wx main window case Reach");
    main->Show(true);
    GridInMemory = 1;
    for (ViewKind kind : AllKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        ViewFrame* w = openView(kind);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return w->IsShownOnScreen(); }));
        const wxMenuBar* bar = w->GetMenuBar();
        for (std::size_t m = 0; m < bar->GetMenuCount(); ++m)
            for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
                if (item->GetId() == ID_VIEW_QUIT) continue;  // last
                wxCommandEvent e(wxEVT_MENU, item->GetId());
                e.SetEventObject(w);
                EXPECT_TRUE(w->GetEventHandler()->ProcessEvent(e)) << item->GetItemLabel();
            }
        // Dialogs the Values items opened go, and the window itself.
        for (wxWindow* t : wxTopLevelWindows)
            if (t != main) t->Destroy();
        ASSERT_TRUE(pumpUntil([&] { return wxTopLevelWindows.size() == 1; }));
    }

    ViewFrame* w = openView(ViewKind::ContourMap);
    ASSERT_NE(w, nullptr);
    std::filesystem::remove("ParaView2_n1.vtk");
    StatusText.set("");
    menuCommand(w, ID_VIEW_SAVE_PARAVIEW2D);
    EXPECT_TRUE(std::filesystem::exists("ParaView2_n1.vtk"));
    EXPECT_EQ(StatusText.get(), "Have written ParaView2_n1.vtk");
    GridInMemory = 0;
}

TEST_F(ViewOpeningTest, ArrowKeysPanTheFocusedView) {
    for (ViewKind kind : AllKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        ViewFrame* w = openView(kind);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return w->IsShownOnScreen(); }));
        w->Raise();
        w->SetFocus();
        ASSERT_TRUE(pumpUntil([&] { return w->IsActive(); })) << "the window manager gives the view the focus";
        const int step = w->kindInfo().panStep;
        const struct {
            int key, dx, dy;
        } keys[] = {{WXK_LEFT, -step, 0}, {WXK_UP, -step, step}, {WXK_RIGHT, 0, step}, {WXK_DOWN, 0, 0}};
        const int x0 = w->OffsetX, y0 = w->OffsetY;
        wxUIActionSimulator sim;
        for (const auto& k : keys) {
            const long before = w->redrawCount();
            sim.Char(k.key);
            EXPECT_TRUE(pumpUntil([&] { return w->redrawCount() > before; }));
            EXPECT_EQ(w->OffsetX - x0, k.dx);
            EXPECT_EQ(w->OffsetY - y0, k.dy);
        }
        EXPECT_FALSE(w->fitsOnResize()) << "a pan keeps the user's view on resizing";
        w->Destroy();
        ASSERT_TRUE(pumpUntil(allWindowsGone));
    }
}
}  // namespace

}  // namespace view_opening_wx_test
}  // namespace
