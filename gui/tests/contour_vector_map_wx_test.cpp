// The contour-vector map window in process: opening through the main
// window, menus, commands, the range dialog, the class timer and the picture
// in the backing bitmap.
#include "gui/tests/wx_test_support.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/main/kobru_frame.h"
#include "gui/views/contour_box.h"
#include "gui/views/contour_map_frame.h"
#include "gui/views/contour_range.h"
#include "gui/views/contour_variables.h"
#include "gui/views/contour_vector_frame.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <wx/image.h>
#include <wx/menu.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
namespace contour_vector_map_wx_test {

namespace {
// Runs the real frame inside the test process with a grid of two blocks. A test calls build()
// before open(), since the window draws from the case arrays as soon as it is created, and then
// sends menu commands and compares redrawCount() around them. The windows share globals such as
// the level, block, range mode and timer, so each test starts and ends with no window left.
class ContourVectorWindowTest : public CaseFolderTest {
protected:
    BoxGridShape shape;

    void SetUp() override {
        CaseFolderTest::SetUp();
        // A window left by an earlier test would take slot 0 and alter the counts, so the test
        // stops here.
        ASSERT_TRUE(allWindowsGone());
        std::memset(Title, 0, sizeof Title);
        // The text starts at index 1, and four bytes are copied without a terminator; the zeros
        // written just before end it. It shows up in the window title as "case Weir".
        std::memcpy(Title + 1, "Weir", 4);
        shape.nx1 = 4;
        shape.nx2 = 3;
    }
    void build() {
        buildBoxGrid(shape);
        // Both blocks start as shown, so a test can see which command clears a flag.
        BlockTable[1].shown = BlockTable[2].shown = 1;
        DisplayLevel = nk;
    }
    void TearDown() override {
        // wxWidgets deletes top-level windows later, in idle time, so Destroy does not pull
        // entries out of the list under this loop. The event loop has to run afterwards before the
        // windows are really gone.
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        // A window that has gone must have cleared its slot and taken the timer along; a pointer
        // left here would be used by the next test.
        for (ContourVectorFrame* w : ContourVectorWindows) EXPECT_EQ(w, nullptr);
        EXPECT_EQ(ContourVectorTimer, nullptr);
        std::memset(Title, 0, sizeof Title);
        ContourMapRangeMode = ContourVectorRangeMode = LongRangeMode = 0;
        // The base class comes last, because windows still alive could draw from the case data
        // while it is being cleaned up.
        CaseFolderTest::TearDown();
    }
    static ContourVectorFrame* open() {
        // The opener returns a general window pointer, and the cast is valid because this kind is
        // always built as a ContourVectorFrame. A null result stays null, so callers check it.
        return static_cast<ContourVectorFrame*>(openView(ViewKind::ContourVector));
    }
    static contourBox* dialog() {
        // A dialog that has been closed can stay in the list until idle time, so one already being
        // deleted is passed over.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* b = dynamic_cast<contourBox*>(w); b && !b->IsBeingDeleted()) return b;
        return nullptr;
    }
};

// The whole menu bar in order, with labels and command numbers written out and not taken from the
// ID constants, so a renumbered constant shows up. The part of a label after the tab is its
// shortcut key. Block1 and Block2 are the entries of the two-block grid.
const std::vector<MenuDef>& expectedMenus() {
    static const std::vector<MenuDef> menus = {
        {"File", {{"&Save 2D ParaView file", 10012}, {"&Quit", 10004}}},
        {"Grid", {{"Show", 1135}, {"Hide", 1136}, {"Block1", 1140}, {"Block2", 1141}}},
        {"Scale",
         {{"Enlarge\tPgUp", 1100},
          {"Shrink\tPgDn", 1101},
          {"&Values", 1102},
          {"Change colour", 2984},
          {"Colourshade", 2985},
          {"Line thickness", 4001}}},
        {"Move", {{"Left\tLeft", 1130}, {"Right\tRight", 1131}, {"Up\tUp", 1132}, {"Down\tDown", 1133}}},
        {"Variable",
         {{"Horizontal velocity", 2804},      {"Vertical velocity", 2805},    {"Pressure", 2806},
          {"Turbulent kinetic energy", 2808}, {"Epsilon", 2809},              {"Waterlevel", 2815},
          {"Bed level", 2816},                {"Depth", 2814},                {"Bed changes", 2818},
          {"Sand slide movements", 2980},     {"Sediment concentration", 2817}, {"Bed form height", 2819},
          {"Bed sediment thickness", 2820},   {"Bed roughness", 2813},        {"Roughness to depth ratio", 2946},
          {"Groundwater level", 2982},        {"Froude number", 2981},        {"Turbulent diffusion", 2807},
          {"Pressure correction", 2285},      {"Porosity", 3106}}},
        {"Vector",
         {{"Hide vectors", 10210},
          {"Show vectors", 10209},
          {"Vector enlarge\te", 10202},
          {"Vector shrink\ts", 10203},
          {"Vector colour", 1402},
          {"Vector thickness", 1403},
          {"Vector interval", 1404},
          {"Vector level", 1405}}},
        {"&Level",
         {{"Bed\tCtrl-B", 10204}, {"Surface\tCtrl-S", 10205}, {"Up\t+", 10206}, {"Down\t-", 10207},
          {"Bed/Surface", 10208}}},
        {"&Timer",
         {{"Update window \tu", 10221},
          {"Update every 1 second\t1", 10217},
          {"Update every 10 seconds", 10218},
          {"Update every 100 seconds", 10219},
          {"Stop automatic updates ", 10220}}},
    };
    return menus;
}
}  // namespace

TEST_F(ContourVectorWindowTest, OpensThroughTheViewsItemDrawnOnceBeforeShownAndResetsTheSharedChoices) {
    build();
    KOBRUFrame* mainWindow = new KOBRUFrame(nullptr, "KOBRU 2wx main window case Weir");
    // The range mode, the block and the flag get values other than those of a fresh start, so the
    // checks below can tell which ones opening resets and which it leaves.
    ContourVectorRangeMode = 1;
    ContourVectorBlock = 2;
    BlockTable[1].shown = 0;
    menuCommand(mainWindow, ID_CONTOUR_VECTOR_MAP);
    ContourVectorFrame* w = ContourVectorWindows[0];
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetTitle(), "KOBRU 2wx contour vector map case Weir, win 0");
    EXPECT_TRUE(w->IsShown());
    EXPECT_GE(w->redrawCount(), 2) << "by the constructor and by the opener";
    EXPECT_EQ(ContourVectorRangeMode, 0);
    EXPECT_EQ(ContourVectorBlock, 1);
    EXPECT_EQ(BlockTable[1].shown, 0) << "the shown flags stay";
    // It opens with its picture: the water level under the arrows.
    EXPECT_EQ(w->VariableLetter, 'v');
    // Zoom and offsets: fitted to the client area by the opener (ViewOpeningTest).
    EXPECT_TRUE(w->fitsOnResize());
    EXPECT_EQ(w->GridShown, 0);
    EXPECT_EQ(w->VectorsShown, 1);
    EXPECT_EQ(w->LineThickness, 1);
    EXPECT_EQ(w->VectorThickness, 1);
    EXPECT_EQ(w->VectorInterval, 1);
    // One sum stands for four choices that must all be 0.
    EXPECT_EQ(w->ContourColourMode + w->ShadeMode + w->VectorColourMode + w->VectorLevelMode, 0);
    // Drawing the first picture has already published the window's letter to the shared choice.
    EXPECT_EQ(DisplayLetter, 'v');
}

// Every item is present whatever the case options.
TEST_F(ContourVectorWindowTest, MenuWalk) {
    build();
    for (int options : {0, 1}) {
        SCOPED_TRACE(options);
        // Set before the window is opened, so a menu built to suit the case would show a
        // difference between the two rounds.
        Fint(236, 1) = Fint(404, 1) = Fint(433, 1) = Fint(277) = options;
        ContourVectorFrame* w = open();
        ASSERT_NE(w, nullptr);
        walkMenus(w, expectedMenus());
        menuCommand(w, ID_VIEW_QUIT);
        // The old window must be gone before the next round opens one, since closing finishes in
        // the event loop.
        ASSERT_TRUE(pumpUntil(allWindowsGone));
    }
}

TEST_F(ContourVectorWindowTest, CommandsChangeOneValueAndRedrawOnce) {
    build();
    ContourVectorFrame* w = open();
    ASSERT_NE(w, nullptr);
    // Sends one command and requires an exact number of redraws, so a command that draws twice
    // fails as surely as one that does not draw.
    auto run = [&](int id, int redraws = 1) {
        const long before = w->redrawCount();
        menuCommand(w, id);
        EXPECT_EQ(w->redrawCount(), before + redraws) << id;
    };

    // Colourshade by the options current at the command.
    const struct {
        int f404, f236;
        std::vector<int> modes;
    } shades[] = {{1, 0, {1, 0}}, {1, 1, {1, 0}}, {0, 1, {2, 3, 0}}, {0, 0, {0, 0}}};
    for (const auto& s : shades) {
        SCOPED_TRACE(s.f404 * 10 + s.f236);
        Fint(404, 1) = s.f404;
        Fint(236, 1) = s.f236;
        for (int want : s.modes) {
            run(ID_CVECTOR_COLOURSHADE);
            EXPECT_EQ(w->ShadeMode, want);
        }
    }
    Fint(404, 1) = Fint(236, 1) = 0;

    // The window opens with interval 1, so the first command gives 2, and 6 wraps round to 1.
    for (int want : {2, 3, 4, 5, 6, 1}) {
        run(ID_CVECTOR_VECTOR_INTERVAL);
        EXPECT_EQ(w->VectorInterval, want);
    }
    // Pointers to members let one loop serve five settings. The last column is the value after one
    // command; a second command must bring back the start value.
    const struct {
        int id;
        int ContourVectorOptions::*member;
        int second;
    } toggles[] = {{ID_CVECTOR_VECTOR_THICKNESS, &ContourVectorOptions::VectorThickness, 2},
                   {ID_CONTOUR_LINE_THICKNESS, &ContourVectorOptions::LineThickness, 2},
                   {ID_CVECTOR_CHANGE_COLOUR, &ContourVectorOptions::ContourColourMode, 1},
                   {ID_CVECTOR_VECTOR_COLOUR, &ContourVectorOptions::VectorColourMode, 1},
                   {ID_CVECTOR_VECTOR_LEVEL, &ContourVectorOptions::VectorLevelMode, 1}};
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.id);
        // The frame is itself a ContourVectorOptions, so its settings are reached through the base
        // class.
        ContourVectorOptions& o = *w;
        const int start = o.*t.member;
        run(t.id);
        EXPECT_EQ(o.*t.member, t.second);
        run(t.id);
        EXPECT_EQ(o.*t.member, start);
    }

    // Vectors shown and hidden; neither touches the variable.
    w->VariableLetter = 'z';
    run(ID_VIEW_VECTOR_SHOW);
    EXPECT_EQ(w->VectorsShown, 1);
    // The opener fits the scale to the window, so the expected values are relative to it.
    const double fitted = w->VectorScale;
    run(ID_VIEW_VECTOR_ENLARGE);
    EXPECT_DOUBLE_EQ(w->VectorScale, fitted * 1.3);
    run(ID_VIEW_VECTOR_SHRINK);
    // Shrinking does not undo enlarging: 1.3 * 0.8 = 1.04, so the arrows end 4 per cent longer
    // than they began.
    EXPECT_DOUBLE_EQ(w->VectorScale, fitted * 1.3 * 0.8);
    run(ID_VIEW_VECTOR_HIDE);
    EXPECT_EQ(w->VectorsShown, 0);
    EXPECT_EQ(w->VariableLetter, 'z');

    // The pan step is 80 pixels.
    const int x = w->OffsetX, y = w->OffsetY;
    run(ID_VIEW_LEFT);
    EXPECT_EQ(w->OffsetX, x - 80);
    run(ID_VIEW_UP);
    // Up adds to OffsetY because the drawing subtracts that offset from the canvas height.
    EXPECT_EQ(w->OffsetY, y + 80);

    // Grid Show and Hide only redraw; Bed/Surface switches between the ends.
    run(ID_VIEW_GRID_SHOW);
    EXPECT_EQ(w->GridShown, 1);
    run(ID_VIEW_GRID_HIDE);
    DisplayLevel = 1;
    run(ID_CONTOUR_LEVEL_BED_SURFACE);
    EXPECT_EQ(DisplayLevel, nk);
    run(ID_CONTOUR_LEVEL_BED_SURFACE);
    EXPECT_EQ(DisplayLevel, 1);

    // A variable with its data: chosen and published.
    run(2816);
    EXPECT_EQ(w->VariableLetter, 'z');
    // The chosen letter is held by the window and also written to the shared DisplayLetter.
    EXPECT_EQ(DisplayLetter, 'z');
    run(2804);
    EXPECT_EQ(w->VariableLetter, 'u');
}

// The level is shared with the contour maps.
TEST_F(ContourVectorWindowTest, LevelItemsMoveTheLevelOfEveryContourMapToo) {
    build();
    ContourVectorFrame* w = open();
    ContourMapFrame* map = static_cast<ContourMapFrame*>(openView(ViewKind::ContourMap));
    ASSERT_NE(map, nullptr);
    // The ends hold: Up at nk and Down at 1 leave the level as it is, yet the command still
    // redraws the window once.
    const struct {
        int start, id, want;
    } levels[] = {{1, ID_CONTOUR_LEVEL_UP, 2},     {nk, ID_CONTOUR_LEVEL_UP, nk},  {2, ID_CONTOUR_LEVEL_SURFACE, nk},
                  {nk, ID_CONTOUR_LEVEL_BED, 1}, {1, ID_CONTOUR_LEVEL_DOWN, 1}, {nk, ID_CONTOUR_LEVEL_DOWN, nk - 1}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.id);
        DisplayLevel = l.start;
        const long before = w->redrawCount();
        menuCommand(w, l.id);
        EXPECT_EQ(DisplayLevel, l.want);
        EXPECT_EQ(w->redrawCount(), before + 1);
    }
    RecordingCanvas rec;
    // The map draws into a local object through this pointer, so it has to be cleared again before
    // the test returns.
    map->setRecorder(&rec);
    DisplayLevel = 1;
    menuCommand(w, ID_CONTOUR_LEVEL_UP);
    // The level was changed from the vector window. The map is now told to update, and its block
    // text shows whether it reads the same level.
    menuCommand(map, ID_VIEW_UPDATE_WINDOW);
    map->setRecorder(nullptr);
    bool level2 = false;
    for (const auto& p : rec.primitives()) level2 = level2 || p.text == "Block 1, level 2";
    EXPECT_TRUE(level2);
}

TEST_F(ContourVectorWindowTest, VariablesWithoutTheirDataDoNothing) {
    Fint(236, 1) = 0;  // five Surfaces layers: no slide movements, no groundwater
    Fint(404, 1) = 0;
    Fint(115) = 0;
    Fint(153) = 0;
    Fint(262) = 0;
    build();
    ContourVectorFrame* w = open();
    ASSERT_NE(w, nullptr);
    // Confirms the premise: with these options off the grid has five layers, so the entries that
    // need a sixth have no data.
    ASSERT_EQ(NoSurfaceLayers, 5);
    // A letter none of these four entries would set, so a wrong choice cannot pass unnoticed.
    w->VariableLetter = 'z';
    for (int id : {2980, 3106, 2982, 2285}) {
        SCOPED_TRACE(id);
        const long before = w->redrawCount();
        menuCommand(w, id);
        EXPECT_EQ(w->redrawCount(), before);
        EXPECT_EQ(w->VariableLetter, 'z');
    }
}

TEST_F(ContourVectorWindowTest, Block2HidesBlock1ForTheContourMapsAndNeedsTwoBlocks) {
    for (int blocks : {2, 1}) {
        SCOPED_TRACE(blocks);
        // No columns in the second block gives a grid of one block. The round with two blocks
        // comes first, so the one-block round also shows that the reset at opening works after a
        // block change.
        shape.nx2 = blocks == 2 ? 3 : 0;
        build();
        ContourVectorFrame* w = open();
        ASSERT_NE(w, nullptr);
        const long before = w->redrawCount();
        menuCommand(w, ID_CONTOUR_BLOCK2);
        if (blocks == 2) {
            EXPECT_EQ(ContourVectorBlock, 2);
            // The shown flags belong to the contour maps. Choosing a block here leaves that one
            // block shown, and Block1 swaps the two flags back.
            EXPECT_EQ(BlockTable[1].shown, 0);
            EXPECT_EQ(BlockTable[2].shown, 1);
            EXPECT_EQ(w->redrawCount(), before + 1);
            menuCommand(w, ID_CONTOUR_BLOCK1);
            EXPECT_EQ(ContourVectorBlock, 1);
            EXPECT_EQ(BlockTable[1].shown, 1);
            EXPECT_EQ(BlockTable[2].shown, 0);
        } else {
            // With one block the command changes neither the choice nor the flags and does not
            // redraw.
            EXPECT_EQ(ContourVectorBlock, 1);
            EXPECT_EQ(BlockTable[1].shown, 1);
            EXPECT_EQ(w->redrawCount(), before);
        }
        menuCommand(w, ID_VIEW_QUIT);
        ASSERT_TRUE(pumpUntil(allWindowsGone));
    }
}

// "Values" waits for the dialog, which redraws window slot 0 of the kind.
TEST_F(ContourVectorWindowTest, ValuesOpensTheRangeDialogForSlot0) {
    build();
    ContourVectorFrame* slot0 = open();
    ContourVectorFrame* slot1 = open();
    ASSERT_NE(slot1, nullptr);
    slot0->VariableLetter = 'z';
    const long before = slot1->redrawCount();
    menuCommand(slot1, ID_CONTOUR_VALUES);
    // The mode is -1 while the dialog is open, which makes a drawing keep the current range and
    // not work out a new one.
    EXPECT_EQ(ContourVectorRangeMode, -1);
    EXPECT_EQ(slot1->redrawCount(), before);
    contourBox* box = dialog();
    ASSERT_NE(box, nullptr);
    // The dialog carries the slot number as its window id. It is 0 although slot 1 asked.
    EXPECT_EQ(box->GetId(), 0);
    const long before0 = slot0->redrawCount();
    wxWindow* automatic = box->FindWindow("ID_BUTTON1");
    ASSERT_NE(automatic, nullptr);
    // The button press is built by hand and processed at once, so its effect can be checked
    // without running the event loop.
    wxCommandEvent e(wxEVT_BUTTON, automatic->GetId());
    e.SetEventObject(automatic);
    box->GetEventHandler()->ProcessEvent(e);
    EXPECT_EQ(ContourVectorRangeMode, 0);
    // The redraw goes to slot 0, and the window that opened the dialog keeps its old picture.
    EXPECT_EQ(slot0->redrawCount(), before0 + 1);
    EXPECT_EQ(slot1->redrawCount(), before);
}

// One timer for the kind, owned by the window that first asked; the Quit of
// any window ends it.
TEST_F(ContourVectorWindowTest, ClassTimerBelongsToItsCreator) {
    build();
    ContourVectorFrame* a = open();
    ContourVectorFrame* b = open();
    ASSERT_NE(b, nullptr);
    menuCommand(a, ID_VIEW_UPDATE_1S);
    ASSERT_NE(ContourVectorTimer, nullptr);
    EXPECT_EQ(ContourVectorTimer->GetId(), RefreshTimerId);
    EXPECT_EQ(ContourVectorTimer->GetInterval(), 1000);
    const long aBefore = a->redrawCount(), bBefore = b->redrawCount();
    // The event loop must run for the timer to fire. It redraws its owner; the other window's
    // count stays the same.
    ASSERT_TRUE(pumpUntil([&] { return a->redrawCount() > aBefore; }));
    EXPECT_EQ(b->redrawCount(), bBefore);

    // Stopped in A, restarted at 10 s from B: the same timer, still A's.
    RefreshTimer* timer = ContourVectorTimer;
    menuCommand(b, ID_VIEW_STOP_UPDATES);
    EXPECT_FALSE(timer->IsRunning());
    menuCommand(b, ID_VIEW_UPDATE_10S);
    // Stop halts the timer but keeps the object, so a new interval restarts it and the owner does
    // not change, even when another window asks.
    EXPECT_EQ(ContourVectorTimer, timer);
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(timer->GetInterval(), 10000);
    EXPECT_EQ(timer->ownerWindow(), a);

    // B's Quit ends A's updates; A's next timed command makes a new timer of A.
    menuCommand(b, ID_VIEW_QUIT);
    EXPECT_EQ(ContourVectorTimer, nullptr);
    // Waits until B has left its slot and A is the one remaining window, so the next command
    // cannot meet a window half closed.
    ASSERT_TRUE(pumpUntil([] { return ContourVectorWindows[1] == nullptr && wxTopLevelWindows.size() == 1u; }));
    menuCommand(a, ID_VIEW_UPDATE_100S);
    ASSERT_NE(ContourVectorTimer, nullptr);
    // The owner is checked and not the address, because a new timer may be placed where the old
    // one was.
    EXPECT_EQ(ContourVectorTimer->ownerWindow(), a);
    EXPECT_EQ(ContourVectorTimer->GetInterval(), 100000);
}

// The main window's Quit closes the owner while its timer runs: the timer
// goes with it.
TEST_F(ContourVectorWindowTest, TheMainWindowsQuitEndsTheTimerWithItsOwner) {
    build();
    KOBRUFrame* mainWindow = new KOBRUFrame(nullptr, "KOBRU 2wx main window case Weir");
    menuCommand(mainWindow, ID_CONTOUR_VECTOR_MAP);
    ContourVectorFrame* w = ContourVectorWindows[0];
    ASSERT_NE(w, nullptr);
    menuCommand(w, ID_VIEW_UPDATE_1S);
    ASSERT_NE(ContourVectorTimer, nullptr);
    // The replacement ending is a lambda without captures, and a static can be used there
    // directly. It is set to 0 again in case the test is repeated in one process.
    static int ends = 0;
    ends = 0;
    // Takes the place of the real program end, which would stop the test run. The old one is put
    // back straight after the quit.
    const ProgramEnd previous = setProgramEnd([](int) { ++ends; });
    quitProgram(mainWindow);
    setProgramEnd(previous);
    EXPECT_EQ(ends, 1);
    // Checked before the event loop runs: the timer and the slot must be cleared during the quit
    // itself and not in idle time.
    EXPECT_EQ(ContourVectorTimer, nullptr);
    EXPECT_EQ(ContourVectorWindows[0], nullptr);
    ASSERT_TRUE(pumpUntil(allWindowsGone));
    // Longer than the 1000 ms interval, so a timer that survived would be due and fire into the
    // deleted window in the next pump.
    wxMilliSleep(1100);
    pumpOnce();
}

TEST_F(ContourVectorWindowTest, PictureInTheBackingBitmap) {
    build();
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1;
        Cyvel[c] = 0;
    }
    ContourVectorFrame* w = open();
    ASSERT_NE(w, nullptr);
    // The client size is final once the window is on screen. The command that follows draws a new
    // picture at that size for the checks below.
    ASSERT_TRUE(pumpUntil([&] { return w->IsShownOnScreen(); }));
    menuCommand(w, ID_VIEW_VECTOR_SHOW);
    const int H = w->ClientHeight, W = w->ClientWidth;
    EXPECT_EQ(wxSize(W, H), w->GetClientSize()) << "the client area is measured";
    const wxImage img = w->backing().bitmap().ConvertToImage();
    ASSERT_EQ(img.GetHeight(), H);
    // Each channel may differ by less than 40, which allows for the rendering of the platform: an
    // expected 128 accepts 89 to 167.
    auto near = [&](int x, int y, int r, int g, int b) {
        return std::abs(img.GetRed(x, y) - r) < 40 && std::abs(img.GetGreen(x, y) - g) < 40 &&
               std::abs(img.GetBlue(x, y) - b) < 40;
    };
    EXPECT_TRUE(near(50, H - 70, 0, 0, 128)) << "navy legend line, lowest";
    // Six steps of 3 pixels above the lowest line at H - 70 give H - 88.
    EXPECT_TRUE(near(50, H - 88, 128, 0, 0)) << "dark red legend line, highest";
    // Lies on the shaft of the scale arrow, which runs from x = 30 to 110 at this height.
    EXPECT_TRUE(near(60, H - 200, 0, 0, 0)) << "velocity scale arrow";
    EXPECT_TRUE(near(W - 5, 5, 255, 255, 255)) << "white background";
    // Some dark pixel in the caption's line and in the time text's line.
    auto darkIn = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 20; x < 200; ++x)
                if (img.GetRed(x, y) < 100 && img.GetGreen(x, y) < 100) return true;
        return false;
    };
    // The caption starts at H - 30 and the time at y = 50; 15 rows of each are searched, and the
    // next text below the time begins at 80.
    EXPECT_TRUE(darkIn(H - 30, H - 15)) << "caption";
    EXPECT_TRUE(darkIn(50, 65)) << "time";
}

}  // namespace contour_vector_map_wx_test
}  // namespace
