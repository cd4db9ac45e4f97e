// The plan-view window in process: opening through the main window's Views
// item, slots, menus, zoom and pan, timers, the quit paths and the picture in
// the backing bitmap.
#include "gui/tests/wx_test_support.h"

#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "gui/common/canvas.h"
#include "gui/main/kobru_frame.h"
#include "gui/views/map_frame.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <wx/image.h>
#include <wx/menu.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
namespace plan_view_wx_test {

namespace {
// Runs real frames in the test process. Windows, view slots and Title are globals, so each test
// has to begin and end without any window; one left over would hold a slot and change the
// numbering in the next test.
class PlanViewWindowTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        ASSERT_TRUE(allWindowsGone());
        std::memset(Title, 0, sizeof Title);
        // The name starts at index 1. The memset before it supplies the terminating zero; the
        // window titles are expected to end up with "case Weir".
        std::memcpy(Title + 1, "Weir", 4);
        BoxGridShape shape;
        shape.nx1 = 4;
        shape.nx2 = 3;
        buildBoxGrid(shape);
    }
    void TearDown() override {
        // Destroy() on a top-level window queues the deletion, so the list can be walked here. The
        // windows go only when events are pumped, which is why the slots are checked after that.
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        for (MapFrame* w : MapWindows) EXPECT_EQ(w, nullptr) << "a destroyed view leaves its slot";
        std::memset(Title, 0, sizeof Title);
        CaseFolderTest::TearDown();
    }

    // The cast is valid because ViewKind::Map opens a MapFrame. A refused opening stays a null
    // pointer.
    MapFrame* open() { return static_cast<MapFrame*>(openView(ViewKind::Map)); }
};

// The ids are written as numbers and not as the ID_ constants, so a renumbered constant shows up
// as a failure. The three flags add optional entries to "Numbers" only: Slide directly after None,
// Rute and Tracer at the end.
std::vector<MenuDef> expectedMenus(bool slide, bool rute, bool tracer) {
    std::vector<ItemDef> numbers = {{"None\tn", 1160}};
    if (slide) numbers.push_back({"Slide", 1163});
    numbers.insert(numbers.end(), {{"Cells", 1161}, {"Bed\tb", 1162}, {"Pressure", 1164}, {"Surface change", 1166}});
    if (rute) numbers.push_back({"Rute", 1165});
    if (tracer) numbers.push_back({"Tracer", 3104});
    return {
        {"File", {{"&Save 2D ParaView file", 10012}, {"&Quit", 10004}}},
        {"Grid",
         {{"Show", 1135},
          {"Hide", 1136},
          {"Block1", 1140},
          {"Block2", 1141},
          {"Block3", 1142},
          {"All blocks", 1238},
          {"Thick/thin lines", 1200}}},
        {"Scale", {{"Enlarge\tPgUp", 1100}, {"Shrink\tPgDn", 1101}}},
        {"Move", {{"Left\tLeft", 1130}, {"Right\tRight", 1131}, {"Up\tUp", 1132}, {"Down\tDown", 1133}}},
        {"Vector", {{"Show", 10209}, {"Hide", 10210}, {"Enlarge\te", 10202}, {"Shrink\ts", 10203}}},
        {"Numbers", numbers},
        {"Level", {{"Bed\tCtrl-B", 10204}, {"Surface\tCtrl-S", 10205}, {"Up\t+", 10206}, {"Down\t-", 10207}}},
        {"Timer",
         {{"Update window\tu", 10221},
          {"Update every 1 second\t1", 10217},
          {"Update every 10 seconds", 10218},
          {"Update every 100 seconds", 10219},
          {"Stop automatic updates", 10220}}},
    };
}
}  // namespace

TEST_F(PlanViewWindowTest, WithoutAGridNothingOpens) {
    GridInMemory = 0;
    for (ViewKind kind : {ViewKind::Map, ViewKind::ContourMap, ViewKind::ContourVector, ViewKind::Long,
                          ViewKind::Profile}) {
        // Cleared for each kind, so the message must come from this very call and not from the one
        // before.
        StatusText.set("");
        EXPECT_EQ(openView(kind), nullptr);
        EXPECT_EQ(StatusText.get(), "No grid loaded in memory yet ");
        EXPECT_TRUE(allWindowsGone());
    }
}

TEST_F(PlanViewWindowTest, OpeningFillsTheLowestFreeSlot) {
    // Through the main window's Views item.
    KOBRUFrame* mainWindow = new KOBRUFrame(nullptr, "KOBRU 2wx main window case Weir");
    menuCommand(mainWindow, ID_PLAN_VIEW);
    MapFrame* first = MapWindows[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTitle(), "KOBRU 2wx plan view vectors case Weir, win 0");
    EXPECT_EQ(first->GetPosition(), wxPoint(300, 100));
    EXPECT_EQ(first->GetSize(), wxSize(600, 500));
    const long style = first->GetWindowStyleFlag();
    EXPECT_EQ(style & wxCLOSE_BOX, 0);
    EXPECT_NE(style & wxRESIZE_BORDER, 0);
    EXPECT_NE(style & wxMAXIMIZE_BOX, 0);
    EXPECT_TRUE(first->IsShown());
    EXPECT_EQ(first->GetBackgroundColour(), wxColour(255, 255, 255));
    EXPECT_GE(first->redrawCount(), 1) << "drawn by the opener (and by its size events)";
    EXPECT_EQ(first->SlotIndex, 0);
    // Zoom and offsets: fitted to the client area by the opener (ViewOpeningTest).
    EXPECT_TRUE(first->fitsOnResize());

    // Set to a value other than 1, so that the reset made by opening a view can be seen.
    MapBlock = 0;
    // Starts at 1 because the main window's menu item already took slot 0.
    for (int n = 1; n < WindowSlots; ++n) ASSERT_NE(open(), nullptr);
    EXPECT_EQ(MapBlock, 1) << "every new plan view resets the block choice";
    EXPECT_EQ(open(), nullptr) << "an eleventh window";
    // Ten views and the main window; the refused opening left no frame behind.
    EXPECT_EQ(wxTopLevelWindows.size(), 11u);

    MapFrame* third = MapWindows[3];
    menuCommand(third, ID_VIEW_QUIT);
    // The slot is empty as soon as the command returns, while the frame itself goes later, when
    // events are pumped. The next open() takes slot 3, the only free one.
    EXPECT_EQ(MapWindows[3], nullptr);
    ASSERT_TRUE(pumpUntil([&] { return wxTopLevelWindows.size() == 10u; }));
    MapFrame* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetTitle(), "KOBRU 2wx plan view vectors case Weir, win 3");
    EXPECT_EQ(MapWindows[3], again);
}

TEST_F(PlanViewWindowTest, MenuWalk) {
    const struct {
        int f236, f371, f433;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 1}, {1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f236 * 100 + c.f371 * 10 + c.f433);
        // These must be set before open(), because the menus are built while the frame is
        // constructed. The value 2 in one case shows that anything above 0 adds the item, not just
        // 1.
        Fint(236, 1) = c.f236;
        Fint(371, 1) = c.f371;
        Fint(433, 1) = c.f433;
        MapFrame* w = open();
        ASSERT_NE(w, nullptr);
        Fint(236, 1) = Fint(371, 1) = Fint(433, 1) = 0;  // read at construction only
        const auto want = expectedMenus(c.f236 > 0, c.f371 > 0, c.f433 > 0);
        walkMenus(w, want);
        menuCommand(w, ID_VIEW_QUIT);
        ASSERT_TRUE(pumpUntil(allWindowsGone));
    }
}

TEST_F(PlanViewWindowTest, ZoomPanAndSwitches) {
    MapFrame* w = open();
    ASSERT_NE(w, nullptr);
    // The offsets below depend on a client area of exactly 600 x 440. The size request may take
    // effect later, hence the wait and the redraw before the sizes are checked.
    w->SetClientSize(600, 440);
    ASSERT_TRUE(pumpUntil([&] { return w->GetClientSize() == wxSize(600, 440); }));
    menuCommand(w, ID_VIEW_UPDATE_WINDOW);
    ASSERT_EQ(w->ClientWidth, 600);
    ASSERT_EQ(w->ClientHeight, 440);
    // The steps start from the constructor's view, not the opener's fit.
    w->MapZoom = 1.0;
    w->OffsetX = 0;
    w->OffsetY = 100;
    w->VectorScale = 1.0;

    const struct {
        int id;
        double zoom;
        int offsetX, offsetY;
    } steps[] = {
        {ID_VIEW_ENLARGE, 1.2, -60, 76},
        {ID_VIEW_SHRINK, 0.96, 12, 104},
        {ID_VIEW_LEFT, 0.96, -28, 104},
        {ID_VIEW_UP, 0.96, -28, 144},
        {ID_VIEW_RIGHT, 0.96, 12, 144},
        {ID_VIEW_DOWN, 0.96, 12, 104},
    };
    // The steps build on each other. Zooming keeps the centre (300, 220) in place: enlarging gives
    // (0 - 300) * 1.2 + 300 = -60 and (100 - 220) * 1.2 + 220 = 76; shrinking gives (76 - 220) *
    // 0.8 + 220 = 104.8, truncated to 104. Moves are 40 pixels, and Up raises OffsetY because it
    // counts from the bottom.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.id);
        const long before = w->redrawCount();
        menuCommand(w, s.id);
        EXPECT_NEAR(w->MapZoom, s.zoom, 1e-12);
        EXPECT_EQ(w->OffsetX, s.offsetX);
        EXPECT_EQ(w->OffsetY, s.offsetY);
        EXPECT_EQ(w->redrawCount(), before + 1);
    }

    // Member switches: each command changes one value and redraws once.
    const struct {
        int id;
        // A pointer to a member of ViewState can be applied to the frame because MapFrame derives
        // from it. Each Hide follows its Show, so the 0 is a real change.
        int ViewState::*flag;
        int want;
    } flags[] = {{ID_VIEW_GRID_SHOW, &ViewState::GridShown, 1},
                 {ID_VIEW_GRID_HIDE, &ViewState::GridShown, 0},
                 {ID_VIEW_VECTOR_SHOW, &ViewState::VectorsShown, 1},
                 {ID_VIEW_VECTOR_HIDE, &ViewState::VectorsShown, 0}};
    for (const auto& f : flags) {
        const long before = w->redrawCount();
        menuCommand(w, f.id);
        EXPECT_EQ(w->*f.flag, f.want);
        EXPECT_EQ(w->redrawCount(), before + 1);
    }
    menuCommand(w, ID_VIEW_VECTOR_ENLARGE);
    EXPECT_DOUBLE_EQ(w->VectorScale, 1.3);
    menuCommand(w, ID_VIEW_VECTOR_SHRINK);
    // The two factors are not inverses: one enlargement and one shrink leave 1.04, not 1.
    EXPECT_DOUBLE_EQ(w->VectorScale, 1.3 * 0.8);

    // Levels, numbers, blocks.
    w->PlanLevel = 1;
    menuCommand(w, ID_MAP_LEVEL_DOWN);
    EXPECT_EQ(w->PlanLevel, 0);
    menuCommand(w, ID_MAP_LEVEL_DOWN);
    // The level stops at 0 on the way down.
    EXPECT_EQ(w->PlanLevel, 0);
    menuCommand(w, ID_MAP_LEVEL_SURFACE);
    EXPECT_EQ(w->PlanLevel, nk);
    menuCommand(w, ID_MAP_LEVEL_UP);
    // Going up is not stopped at nk. The drawing copes with it by taking the top cell for any
    // level that is too high, see LevelsPickTheDrawnCell.
    EXPECT_EQ(w->PlanLevel, nk + 1);
    menuCommand(w, ID_MAP_LEVEL_BED);
    EXPECT_EQ(w->PlanLevel, 0);
    // The same command switches between two number modes: the first choice gives 1, a repeat gives
    // 4, the next one 1 again.
    for (int want : {1, 4, 1}) {
        menuCommand(w, ID_MAP_NUMBERS_SLIDE);
        EXPECT_EQ(w->NumberMode, want);
    }
    menuCommand(w, ID_MAP_THICK_THIN);
    EXPECT_EQ(w->ThickLines, 1);
    menuCommand(w, ID_MAP_THICK_THIN);
    EXPECT_EQ(w->ThickLines, 0);

    // Block 2 of the box has 3 x 3 x 2 = 18 cells; a block with ten or fewer
    // cannot be shown alone; block 3 does not exist. A refused choice still redraws.
    const struct {
        int id, cellend2, want;
    } blocks[] = {{ID_MAP_BLOCK2, BlockTable[2].cellend, 2},
                  {ID_MAP_BLOCK1, BlockTable[2].cellend, 1},
                  {ID_MAP_BLOCK3, BlockTable[2].cellend, 1},
                  {ID_MAP_ALL_BLOCKS, BlockTable[2].cellend, 0},
                  {ID_MAP_BLOCK2, 10, 0}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.id);
        // The table copied the real value before the loop started, so only the last step sees 10.
        // That choice is refused and MapBlock keeps the 0 of the step before.
        BlockTable[2].cellend = b.cellend2;
        const long before = w->redrawCount();
        menuCommand(w, b.id);
        EXPECT_EQ(MapBlock, b.want);
        EXPECT_EQ(w->redrawCount(), before + 1);
    }
}

TEST_F(PlanViewWindowTest, OwnTimerPerWindow) {
    MapFrame* w = open();
    MapFrame* other = open();
    ASSERT_NE(other, nullptr);
    // The timer is created by the first update command, not together with the window.
    EXPECT_EQ(w->refreshTimer(), nullptr);
    menuCommand(w, ID_VIEW_STOP_UPDATES);
    EXPECT_EQ(w->refreshTimer(), nullptr) << "a stop creates nothing";
    const struct {
        int id;
        bool running;
        int interval;
    } steps[] = {{ID_VIEW_UPDATE_1S, true, 1000},
                 {ID_VIEW_UPDATE_10S, true, 1000},
                 {ID_VIEW_STOP_UPDATES, false, 1000},
                 {ID_VIEW_UPDATE_10S, true, 10000}};
    const RefreshTimer* timer = nullptr;
    // Asking for 10 seconds while the timer runs leaves the interval at 1000; it becomes 10000
    // only after a stop. Users of the menu must therefore stop first to change the rate.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.id);
        const long before = w->redrawCount();
        menuCommand(w, s.id);
        ASSERT_NE(w->refreshTimer(), nullptr);
        // Remembers the timer of the first step, so that the later ones prove it is reused and not
        // replaced.
        if (!timer) timer = w->refreshTimer();
        EXPECT_EQ(w->refreshTimer(), timer);
        EXPECT_EQ(timer->GetId(), RefreshTimerId);
        EXPECT_EQ(timer->IsRunning(), s.running);
        EXPECT_EQ(timer->GetInterval(), s.interval);
        EXPECT_EQ(w->redrawCount(), before) << "timer commands do not redraw";
    }
    EXPECT_EQ(other->refreshTimer(), nullptr) << "each plan view has its own timer";
    const long before = w->redrawCount();
    // The tick is handed to the window directly, so the test need not wait for the timer.
    wxTimerEvent tick(*w->refreshTimer());
    w->GetEventHandler()->ProcessEvent(tick);
    EXPECT_EQ(w->redrawCount(), before + 1);
}

// "&Quit", a close request of the window system and the main window's Quit
// all free the slot and end the timer.
TEST_F(PlanViewWindowTest, EveryWayOutFreesSlotAndTimer) {
    enum Way { Quit, CloseRequest, MainQuit };
    for (Way way : {Quit, CloseRequest, MainQuit}) {
        SCOPED_TRACE(way);
        // Only the third way needs a main window. The other two run without one, so the view must
        // be able to close on its own.
        KOBRUFrame* mainWindow = way == MainQuit ? new KOBRUFrame(nullptr, "KOBRU 2wx main window case Weir") : nullptr;
        MapFrame* w = open();
        ASSERT_NE(w, nullptr);
        menuCommand(w, ID_VIEW_UPDATE_1S);
        ASSERT_NE(w->refreshTimer(), nullptr);
        if (way == Quit) menuCommand(w, ID_VIEW_QUIT);
        if (way == CloseRequest) w->Close();
        if (way == MainQuit) menuCommand(mainWindow, ID_QUIT);
        // Checked before any event is pumped: all three ways must free the slot at once, not when
        // the frame is deleted.
        EXPECT_EQ(MapWindows[0], nullptr);
        ASSERT_TRUE(pumpUntil(allWindowsGone));
        // Ticks that were due find no window: let a second pass by.
        wxMilliSleep(1100);
        // The sleep is longer than the 1000 ms interval, so a timer that outlived its window would
        // be due by now and this call would deliver its tick.
        pumpOnce();
    }
    MapFrame* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->SlotIndex, 0);
}

TEST_F(PlanViewWindowTest, PictureInTheBackingBitmap) {
    MapFrame* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return w->IsShownOnScreen(); }));
    menuCommand(w, ID_VIEW_VECTOR_SHOW);
    // Taken from the window, because the client area is smaller than the frame by a title bar
    // whose height varies. The points below are measured from the bottom edge, as the drawing
    // does.
    const int H = w->ClientHeight;
    const wxImage img = w->backing().bitmap().ConvertToImage();
    ASSERT_EQ(img.GetHeight(), H);
    // Each channel may differ by up to 39, which allows for small colour differences but still
    // keeps black, white and magenta apart.
    auto near = [&](int x, int y, int r, int g, int b) {
        return std::abs(img.GetRed(x, y) - r) < 40 && std::abs(img.GetGreen(x, y) - g) < 40 &&
               std::abs(img.GetBlue(x, y) - b) < 40;
    };
    EXPECT_TRUE(near(300, H - 50, 0, 0, 0)) << "scale bar";
    // The legend shaft runs from x = 50 to 130 and its head begins at 100, so x = 70 meets the
    // shaft alone.
    EXPECT_TRUE(near(70, H - 60, 255, 0, 255)) << "legend arrow";
    EXPECT_TRUE(near(300, H - 100, 255, 255, 255)) << "white background";
    // A recorder sees the same picture.
    RecordingCanvas rec;
    w->setRecorder(&rec);
    menuCommand(w, ID_VIEW_UPDATE_WINDOW);
    // rec is a local and ends with the test, while the frame lives on until TearDown and may
    // redraw before that. The pointer has to be taken back first.
    w->setRecorder(nullptr);
    ASSERT_FALSE(rec.primitives().empty());
    EXPECT_EQ(rec.primitives().front().xs[1], w->ClientWidth);
}

}  // namespace plan_view_wx_test
}  // namespace
