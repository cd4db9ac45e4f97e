// Views and editors opened from the main window, one after another, as the
// user sees them on a bare X screen of 1280 x 1024 (no window manager moves
// them): none lies over another, every title bar shows, the main window stays
// in view, and a window reopens where the last of its kind was closed.
#include "gui/tests/wx_test_support.h"

#include "core/model/case_params.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "gui/common/window_placement.h"
#include "gui/main/discharge_editor.h"
#include "gui/main/grid_editor_frame.h"
#include "gui/main/kobru_frame.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <wx/app.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
namespace window_placement_wx_test {

namespace {
class WindowPlacementTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        ASSERT_TRUE(allWindowsGone());
        forgetClosedFramePlaces();
        std::memset(Title, 0, sizeof Title);
        std::memcpy(Title + 1, "Reach", 5);
        BoxGridShape shape;
        shape.nx1 = 12;
        shape.ny = 4;
        buildBoxGrid(shape);
        GridInMemory = 1;
        main = new KOBRUFrame(nullptr, "KOBRU 2wx main window case Reach");
        wxTheApp->SetTopWindow(main);
        main->Show(true);
        ASSERT_TRUE(pumpUntil([&] { return main->IsShownOnScreen(); }));
    }
    void TearDown() override {
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        wxTheApp->SetTopWindow(nullptr);
        forgetClosedFramePlaces();
        GridInMemory = 0;
        std::memset(Title, 0, sizeof Title);
        CaseFolderTest::TearDown();
    }
    // Opens through the main window's Views item; returns the new window.
    wxWindow* open(int id) {
        const std::size_t before = wxTopLevelWindows.size();
        menuCommand(main, id);
        EXPECT_EQ(wxTopLevelWindows.size(), before + 1);
        wxWindow* w = wxTopLevelWindows.GetLast()->GetData();
        EXPECT_TRUE(pumpUntil([&] { return w->IsShownOnScreen(); }));
        return w;
    }

    KOBRUFrame* main = nullptr;
};

// Pixels of the strip that windows opened later (lying on top) leave in
// view, counted every 4 pixels along it.
int uncoveredPixels(const wxRect& strip, const std::vector<wxRect>& above) {
    int seen = 0;
    for (int x = strip.x; x < strip.GetRight(); x += 4)
        for (int y = strip.y; y <= strip.GetBottom(); y += 4) {
            bool covered = false;
            for (const wxRect& r : above) covered = covered || r.Contains(x, y);
            if (!covered) seen += 16;
        }
    return seen;
}
}  // namespace

TEST_F(WindowPlacementTest, ViewsAndEditorsOpenedInTurnEachStayInView) {
    // The sequence: a plan view, a second one, a profile, both editors.
    const int ids[] = {ID_PLAN_VIEW, ID_PLAN_VIEW, ID_LONG_PROFILE, ID_GRID_EDITOR, ID_DISCHARGE_EDITOR};
    std::vector<wxWindow*> windows = {main};
    for (int id : ids) windows.push_back(open(id));
    std::vector<wxRect> rects;
    for (wxWindow* w : windows) rects.push_back(w->GetRect());

    for (std::size_t a = 0; a < rects.size(); ++a) {
        SCOPED_TRACE(std::string(windows[a]->GetLabel().utf8_str()));
        for (std::size_t b = 0; b < a; ++b)
            EXPECT_FALSE(std::abs(rects[a].x - rects[b].x) < NearCorner &&
                         std::abs(rects[a].y - rects[b].y) < NearCorner)
                << "lies over " << windows[b]->GetLabel();
        // Its title bar (the top 20 pixels) shows at least 100 pixels wide
        // under the windows opened after it.
        const std::vector<wxRect> above(rects.begin() + a + 1, rects.end());
        const wxRect title(rects[a].x, rects[a].y, rects[a].width, 20);
        EXPECT_GE(uncoveredPixels(title, above), 100 * 20);
    }
    // The main window's panel stays mostly in view.
    const std::vector<wxRect> views(rects.begin() + 1, rects.end());
    EXPECT_GE(uncoveredPixels(rects[0], views), rects[0].width * rects[0].height / 2);
}

TEST_F(WindowPlacementTest, AWindowReopensWhereTheLastOfItsKindWasClosed) {
    const struct {
        int openId;
        int quitId;
        wxPoint movedTo;
    } kinds[] = {
        {ID_PLAN_VIEW, ID_VIEW_QUIT, wxPoint(640, 40)},
        {ID_CROSS_SECTION, ID_VIEW_QUIT, wxPoint(20, 480)},
        {ID_DISCHARGE_EDITOR, ID_DE_QUIT, wxPoint(660, 500)},
    };
    for (const auto& k : kinds) {
        wxWindow* w = open(k.openId);
        SCOPED_TRACE(std::string(w->GetLabel().utf8_str()));
        w->Move(k.movedTo);
        ASSERT_TRUE(pumpUntil([&] { return w->GetPosition() == k.movedTo; }));
        menuCommand(w, k.quitId);
        ASSERT_TRUE(pumpUntil([&] { return wxTopLevelWindows.size() == 1; }));
        EXPECT_EQ(open(k.openId)->GetPosition(), k.movedTo);
        // A second window of the kind does not open over the first.
        if (k.openId != ID_DISCHARGE_EDITOR) {
            const wxPoint second = open(k.openId)->GetPosition();
            EXPECT_GE(std::abs(second.x - k.movedTo.x) + std::abs(second.y - k.movedTo.y), NearCorner);
        }
        for (wxWindow* t : wxTopLevelWindows)
            if (t != main) t->Destroy();
        ASSERT_TRUE(pumpUntil([&] { return wxTopLevelWindows.size() == 1; }));
    }
}

}  // namespace window_placement_wx_test
}  // namespace
