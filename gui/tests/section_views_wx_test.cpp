// The longitudinal profile and cross-section windows in process: opening,
// menus, their commands, the class timers and the picture in the bitmap.
#include "gui/tests/wx_test_support.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "gui/main/kobru_frame.h"
#include "gui/views/contour_box.h"
#include "gui/views/contour_range.h"
#include "gui/views/long_frame.h"
#include "gui/views/profile_frame.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <wx/image.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {
namespace section_views_wx_test {

namespace {
// Drives the longitudinal profile and cross-section windows through their menu commands, timers
// and range dialog, on a small two-block box grid whose pressure equals the cell level. A test
// opens windows into the global slots, sets window fields or globals such as Pint and LongBlock,
// sends a command, then reads that state back together with the redraw count, which tells a
// handler that drew from one that did nothing. SetUp needs a program with no window left open.
// TearDown destroys the windows and pumps events until they are gone before it looks at the slots
// and timers.
class SectionWindowTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        ASSERT_TRUE(allWindowsGone());
        // The text starts at index 1 and memcpy brings no terminator, so the cleared bytes behind
        // the four letters end the string.
        std::memset(Title, 0, sizeof Title);
        std::memcpy(Title + 1, "Weir", 4);
        shape.nx1 = 6;
        shape.nx2 = 2;
        shape.nz = 3;
        shape.slope = 0.05;
        buildBoxGrid(shape);
        // Position 2 holds the j of the longitudinal profile and position 1 the i of the
        // cross-section. The 3 lies inside block 1 (i 2..7, j 2..4), with room to step either way.
        Pint(3, 1) = 3;
        Pint(3, 2) = 3;
        // Cell numbers start at 1. Pressure rising with level puts the smallest value in the
        // lowest cells, which the picture test relies on when it looks for the colour of the
        // minimum.
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = Czcenter[c];
    }
    void TearDown() override {
        // For a top-level window Destroy only queues the deletion, so the list can be walked
        // meanwhile; the windows go during the pumping below.
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        // Slots and timers are globals that outlive the fixture, so a pointer left in one would
        // dangle in the next test.
        for (LongFrame* w : LongWindows) EXPECT_EQ(w, nullptr);
        for (ProfileFrame* w : ProfileWindows) EXPECT_EQ(w, nullptr);
        EXPECT_EQ(LongTimer, nullptr);
        EXPECT_EQ(ProfileTimer, nullptr);
        std::memset(Title, 0, sizeof Title);
        CaseFolderTest::TearDown();
    }
    LongFrame* openLong() { return static_cast<LongFrame*>(openView(ViewKind::Long)); }
    ProfileFrame* openProfile() { return static_cast<ProfileFrame*>(openView(ViewKind::Profile)); }

    BoxGridShape shape;
};

// The ids are written as numbers instead of the ID_ constants used in the tests below, so the
// expectation does not move along when a constant changes.
const std::vector<MenuDef> CommonHead = {
    {"File", {{"&Save 2D ParaView file", 10012}, {"&Quit", 10004}}},
};
const MenuDef MoveMenu = {"Move", {{"Left\tLeft", 1130}, {"Right\tRight", 1131}, {"Up\tUp", 1132}, {"Down\tDown", 1133}}};
const MenuDef VectorMenu = {"Vector", {{"Show", 10209}, {"Hide", 10210}, {"Enlarge\te", 10202}, {"Shrink\ts", 10203}}};
}  // namespace

TEST_F(SectionWindowTest, OpeningAndMenus) {
    KOBRUFrame* mainWindow = new KOBRUFrame(nullptr, "KOBRU 2wx main window case Weir");
    menuCommand(mainWindow, ID_LONG_PROFILE);
    menuCommand(mainWindow, ID_CROSS_SECTION);
    LongFrame* lng = LongWindows[0];
    ProfileFrame* cross = ProfileWindows[0];
    ASSERT_NE(lng, nullptr);
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(lng->GetTitle(), "KOBRU 2wx longitudinal profile window 0 case Weir");
    EXPECT_EQ(cross->GetTitle(), "KOBRU 2wx profile window 0 case Weir");
    EXPECT_EQ(lng->GetPosition(), wxPoint(300, 100));
    EXPECT_EQ(cross->GetSize(), wxSize(600, 500));
    EXPECT_GE(lng->redrawCount(), 2) << "drawn by the constructor and by the opener";
    // Zoom, offsets, exaggeration and arrow length: fitted by the opener
    // (ViewOpeningTest), the fastest arrow at least 30 pixels long.
    EXPECT_TRUE(lng->fitsOnResize());
    EXPECT_TRUE(cross->fitsOnResize());
    EXPECT_GE(lng->VectorScale * lng->drawnExtent().base, MinArrowPixels - 1e-9);
    EXPECT_EQ(cross->GridShown, 1);
    EXPECT_EQ(cross->FillShown, 1);
    EXPECT_EQ(lng->FillShown, 1) << "opens with its picture";

    walkMenus(lng, {CommonHead[0],
                    {"Grid",
                     {{"Show", 1135},
                      {"Hide", 1136},
                      {"Fill", 1211},
                      {"ShowBed", 1212},
                      {"Block 1", 1140},
                      {"Block 2", 1141}}},
                    {"Scale",
                     {{"Enlarge\tPgUp", 1100},
                      {"Shrink\tPgDn", 1101},
                      {"Higher\tCtrl+Up", 1099},
                      {"Lower\tCtrl+Down", 1098},
                      {"Thinner\tCtrl+Left", 1213},
                      {"Thicker\tCtrl+Right", 1214},
                      {"Values", 1102}}},
                    MoveMenu,
                    VectorMenu,
                    {"Variable",
                     {{"Pressure\tp", 2806},
                      {"Water defect\tr", 2285},
                      {"Horizontal velocity\th", 2804},
                      {"Vertical velocity\tv", 2805},
                      {"Turbulent diffusion\td", 2807},
                      {"Sediment concentration\tc", 3000},
                      {"Turbulent kinetic energy\tk", 2808},
                      {"Epsilon", 2809},
                      {"Porosity", 3106}}},
                    {"Profile", {{"Next profile\t+", 1142}, {"Previous profile\t-", 1143}}},
                    {"Timer",
                     {{"Update window (u)\tu", 10221},
                      {"Stop refreshing window ", 10317},
                      {"Update every 1 second\t1", 10217},
                      {"Update every 10 seconds", 10218},
                      {"Update every 100 seconds", 10219},
                      {"Stop automatic updates\tCtrl-u", 10220}}}});
    // Both kinds of window share ids, and the receiving frame gives them their meaning: 1142 steps
    // j in the longitudinal profile and i in the cross-section.
    walkMenus(cross, {CommonHead[0],
                      {"Grid",
                       {{"Show", 1135},
                        {"Hide", 1136},
                        {"Fill", 1211},
                        {"Line thickness", 2641},
                        {"Block 1", 1140},
                        {"Block 2", 1141}}},
                      {"Scale",
                       {{"Enlarge\tPgUp", 1100},
                        {"Shrink\tPgDn", 1101},
                        {"Higher\tCtrl+Up", 1099},
                        {"Lower\tCtrl+Down", 1098},
                        {"Values", 1102}}},
                      MoveMenu,
                      VectorMenu,
                      {"Variable",
                       {{"Pressure", 2806},
                        {"Horizontal velocity\th", 2804},
                        {"Vertical velocity\tv", 2805},
                        {"Turbulent diffusion\td", 2807},
                        {"Porosity", 3106},
                        {"No variable", 2284}}},
                      {"Section", {{"Next section\t+", 1142}, {"Previous section\t-", 1143}}},
                      {"Timer",
                       {{"Update window\tu", 10221},
                        {"&Update every 1 second", 10217},
                        {"Update &every 10 seconds", 10218},
                        {"Update every &100 seconds", 10219},
                        {"Stop &automatic updates", 10220}}}});
}

TEST_F(SectionWindowTest, SteppingAndScales) {
    LongFrame* lng = openLong();
    ProfileFrame* cross = openProfile();
    ASSERT_NE(cross, nullptr);
    // Block 1: i 2..7, j 2..4. Every step redraws, also at the ends.
    const struct {
        // A row puts start into Pint(3, pos), sends the command and expects want. At the ends the
        // value is held: j = 4 stays 4 on Next and j = 2 stays 2 on Previous.
        wxFrame* w;
        int id;
        int start, want;
        int pos;
    } steps[] = {{lng, ID_SECTION_NEXT, 4, 4, 2},     {lng, ID_SECTION_PREVIOUS, 4, 3, 2},
                 {lng, ID_SECTION_PREVIOUS, 2, 2, 2}, {cross, ID_SECTION_NEXT, 7, 7, 1},
                 {cross, ID_SECTION_NEXT, 6, 7, 1},   {cross, ID_SECTION_PREVIOUS, 2, 2, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.start * 10 + s.pos);
        Pint(3, s.pos) = s.start;
        ViewFrame* v = static_cast<ViewFrame*>(s.w);
        const long before = v->redrawCount();
        menuCommand(s.w, s.id);
        EXPECT_EQ(Pint(3, s.pos), s.want);
        EXPECT_EQ(v->redrawCount(), before + 1);
    }

    // Thinner then Thicker: the zoom and the exaggeration come back, the offsets stay.
    lng->MapZoom = 1.0;
    lng->VerticalScale = 1.0;
    lng->OffsetY = 100;
    cross->MapZoom = 1.0;
    cross->OffsetX = cross->OffsetY = 0;
    lng->OffsetX = 17;
    menuCommand(lng, ID_LONG_THINNER);
    // The zoom falls to 0.8 and the exaggeration rises to 1 / 0.8 = 1.25, so their product stays
    // 1.
    EXPECT_NEAR(lng->MapZoom, 0.8, 1e-12);
    EXPECT_NEAR(lng->VerticalScale, 1.25, 1e-12);
    menuCommand(lng, ID_LONG_THICKER);
    EXPECT_NEAR(lng->MapZoom, 1.0, 1e-12);
    EXPECT_NEAR(lng->VerticalScale, 1.0, 1e-12);
    EXPECT_EQ(lng->OffsetX, 17);
    EXPECT_EQ(lng->OffsetY, 100);
    menuCommand(lng, ID_SECTION_HIGHER);
    EXPECT_NEAR(lng->VerticalScale, 1.3, 1e-12);
    // 1.3 * 0.8 = 1.04: unlike Thinner and Thicker, Higher and Lower do not cancel out.
    menuCommand(lng, ID_SECTION_LOWER);
    EXPECT_NEAR(lng->VerticalScale, 1.04, 1e-12);

    // Both zoom about the centre of their client area (the cross-section
    // zoomed about its start, and its picture grew under the captions).
    cross->ClientWidth = 600;
    cross->ClientHeight = 440;
    menuCommand(cross, ID_VIEW_ENLARGE);
    EXPECT_NEAR(cross->MapZoom, 1.2, 1e-12);
    // The centre (300, 220) has to stay put while the zoom grows by 1.2: 300 - 1.2 * 300 = -60 and
    // 220 - 1.2 * 220 = -44.
    EXPECT_EQ(cross->OffsetX, -60);
    EXPECT_EQ(cross->OffsetY, -44);
    lng->OffsetX = 0;
    // Set right before the command, since a redraw in between would replace these sizes with the
    // measured ones.
    lng->ClientWidth = 600;
    lng->ClientHeight = 440;
    menuCommand(lng, ID_VIEW_ENLARGE);
    EXPECT_EQ(lng->OffsetX, -60);
    // OffsetY is still 100 from above, so the centre rule gives 220 - 1.2 * (220 - 100) = 76.
    EXPECT_EQ(lng->OffsetY, 76);
    EXPECT_EQ(lng->ClientHeight, lng->GetClientSize().y) << "the redraw measures the client area";
}

TEST_F(SectionWindowTest, SwitchesThatMayDoNothing) {
    LongFrame* lng = openLong();
    ProfileFrame* cross = openProfile();
    ASSERT_NE(cross, nullptr);
    // Variables: the letter changes, the fill shows it (also after Fill or
    // "No variable" hid it) and the window redraws, unless the array behind
    // the item is missing (porosity, water defect).
    double* const porosity = Cporosity;
    double* const defect = Cpres_res;
    // Both pointers are put back after the loop. Only non-fatal EXPECTs stand between, so a failed
    // check cannot skip the restore.
    Cporosity = Cpres_res = nullptr;
    // The rows build on each other and must keep this order: the Fill row hides the fill that the
    // Epsilon row has to bring back, and porosity must leave the 'h' chosen before it. "No
    // variable" hides the fill but keeps the letter 'p'.
    const struct {
        wxFrame* w;
        int id;
        char letter;
        bool redraws;
        int fill;
    } cases[] = {
        {lng, ID_VARIABLE_HORIZONTAL, 'h', true, 1},   {lng, ID_VARIABLE_POROSITY, 'h', false, 1},
        {lng, ID_VARIABLE_WATER_DEFECT, 'h', false, 1}, {lng, ID_SECTION_FILL, 'h', true, 0},
        {lng, ID_VARIABLE_EPSILON, 'e', true, 1},       {cross, ID_VARIABLE_NONE, 'p', true, 0},
        {cross, ID_VARIABLE_PRESSURE, 'p', true, 1},    {cross, ID_VARIABLE_NONE, 'p', true, 0},
        {cross, ID_VARIABLE_HORIZONTAL, 'h', true, 1}, {cross, ID_VARIABLE_POROSITY, 'h', false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ViewFrame* v = static_cast<ViewFrame*>(c.w);
        // The redraw count sits in ViewFrame, the letter and the fill in SectionOptions. A wxFrame
        // pointer cannot be static_cast to SectionOptions, so the window is identified first and
        // converted from its own type.
        SectionOptions* o = c.w == lng ? static_cast<SectionOptions*>(lng) : static_cast<SectionOptions*>(cross);
        const long before = v->redrawCount();
        menuCommand(c.w, c.id);
        EXPECT_EQ(o->VariableLetter, c.letter);
        EXPECT_EQ(o->FillShown, c.fill);
        EXPECT_EQ(v->redrawCount(), before + (c.redraws ? 1 : 0));
    }
    Cporosity = porosity;
    Cpres_res = defect;
    // Block 2: there are two blocks here; with one, nothing at all happens.
    menuCommand(lng, ID_VIEW_BLOCK2);
    EXPECT_EQ(LongBlock, 2);
    menuCommand(cross, ID_VIEW_BLOCK2);
    EXPECT_EQ(ProfileBlock, 2);
    // Only the count is lowered while the two-block grid stays as built, so the 2 has to be back
    // before the later commands and windows.
    NoBlocks = 1;
    LongBlock = ProfileBlock = 1;
    for (ViewFrame* v : {static_cast<ViewFrame*>(lng), static_cast<ViewFrame*>(cross)}) {
        const long before = v->redrawCount();
        menuCommand(v, ID_VIEW_BLOCK2);
        EXPECT_EQ(v->redrawCount(), before);
    }
    EXPECT_EQ(LongBlock, 1);
    EXPECT_EQ(ProfileBlock, 1);
    NoBlocks = 2;

    // ShowBed cycles; Line thickness toggles.
    for (int want : {1, 2, 0}) {
        menuCommand(lng, ID_LONG_SHOW_BED);
        EXPECT_EQ(lng->BedLayerMode, want);
    }
    menuCommand(cross, ID_PROFILE_LINE_THICKNESS);
    EXPECT_EQ(cross->LineThickness, 1);

    // A new window of a kind resets the block choice and the range mode of its kind.
    LongBlock = 2;
    // Values other than the defaults, so that a reset can be told from nothing happening. The
    // profile's range mode is one global for its kind, while a cross-section carries RangeMode as
    // a member of its own.
    LongRangeMode = 1;
    ProfileBlock = 2;
    ASSERT_NE(openLong(), nullptr);
    ASSERT_NE(openProfile(), nullptr);
    EXPECT_EQ(LongBlock, 1);
    EXPECT_EQ(LongRangeMode, 0);
    EXPECT_EQ(ProfileBlock, 1);
}

TEST_F(SectionWindowTest, ValuesAndTheRangeModes) {
    LongFrame* lng = openLong();
    ProfileFrame* first = openProfile();
    ASSERT_NE(first, nullptr);
    long before = lng->redrawCount();
    menuCommand(lng, ID_VIEW_VALUES);
    // With -1 a window draws with the stored ContourMin and ContourMax as they are; with 0 a
    // redraw works out the range and stores it.
    EXPECT_EQ(LongRangeMode, -1);
    EXPECT_EQ(lng->redrawCount(), before) << "the dialog redraws when it is answered";
    before = first->redrawCount();
    menuCommand(first, ID_VIEW_VALUES);
    EXPECT_EQ(first->RangeMode, -1);
    EXPECT_EQ(first->redrawCount(), before + 1);

    // The first cross-section keeps -1: it draws whatever range is stored.
    ContourMin = 0.1;
    // The limits are shared by the windows. 0.2 lies below the largest pressure on this grid, so
    // an automatic redraw would show up as a larger ContourMax.
    ContourMax = 0.2;
    LongRangeMode = 0;  // as the dialog's Automatic leaves the profiles
    menuCommand(first, ID_VIEW_UPDATE_WINDOW);
    EXPECT_DOUBLE_EQ(ContourMax, 0.2);
    EXPECT_EQ(first->RangeMode, -1);
    // A second one draws automatically and stores its range for both.
    ProfileFrame* second = openProfile();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->RangeMode, 0);
    EXPECT_GT(ContourMax, 0.2);
    EXPECT_EQ(first->RangeMode, -1);
}

// "Values" of the profile opens the range dialog; its "Interpolate" stores
// the typed range, redraws the profile in slot 0 and gives it the user range.
TEST_F(SectionWindowTest, ValuesOpensTheRangeDialogForTheProfile) {
    LongFrame* lng = openLong();
    ASSERT_NE(lng, nullptr);
    menuCommand(lng, ID_VIEW_VALUES);
    contourBox* box = nullptr;
    // The dialog is found in wx's global list of top-level windows and recognised by its type.
    // menuCommand has returned by now, so the dialog must stay open without blocking its caller.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* b = dynamic_cast<contourBox*>(w)) box = b;
    ASSERT_NE(box, nullptr) << "no range dialog after Values";
    // This overload of FindWindow searches by window name: the strings are names given to the
    // controls, not numeric ids.
    auto* upper = dynamic_cast<wxTextCtrl*>(box->FindWindow("ID_TEXTCTRL1"));
    auto* lower = dynamic_cast<wxTextCtrl*>(box->FindWindow("ID_TEXTCTRL2"));
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    // ChangeValue, unlike SetValue, sends no text event, so the typed range takes effect through
    // the button alone.
    upper->ChangeValue("5");
    lower->ChangeValue("1");
    const long before = lng->redrawCount();
    wxWindow* interpolate = box->FindWindow("ID_BUTTON3");
    ASSERT_NE(interpolate, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, interpolate->GetId());
    press.SetEventObject(interpolate);
    box->GetEventHandler()->ProcessEvent(press);
    pumpOnce();
    EXPECT_EQ(lng->redrawCount(), before + 1);
    EXPECT_DOUBLE_EQ(ContourMax, 5.0);
    EXPECT_DOUBLE_EQ(ContourMin, 1.0);
    EXPECT_EQ(LongRangeMode, 1);
}

TEST_F(SectionWindowTest, StopRefreshingFreezesOneWindow) {
    LongFrame* lng = openLong();
    ASSERT_NE(lng, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return lng->IsShownOnScreen(); }));
    const long before = lng->redrawCount();
    menuCommand(lng, ID_LONG_STOP_REFRESHING);
    EXPECT_EQ(lng->redrawCount(), before) << "the switch itself draws nothing";
    const int width = lng->ClientWidth, height = lng->ClientHeight;
    // While frozen, a resize must leave both the redraw count and the stored size alone. The
    // result of the wait is not checked, since a window manager may refuse the size; the last
    // check compares with whatever size came out.
    lng->SetClientSize(480, 300);
    pumpUntil([&] { return lng->GetClientSize() == wxSize(480, 300); });
    menuCommand(lng, ID_VIEW_UPDATE_1S);
    // A tick made by hand from the timer spares the wait of a second. The dereference relies on
    // the command above having created LongTimer, also in a frozen window.
    wxTimerEvent tick(*LongTimer);
    lng->GetEventHandler()->ProcessEvent(tick);
    menuCommand(lng, ID_VIEW_UPDATE_WINDOW);
    EXPECT_EQ(lng->redrawCount(), before);
    EXPECT_EQ(lng->ClientWidth, width);
    EXPECT_EQ(lng->ClientHeight, height);
    menuCommand(lng, ID_LONG_STOP_REFRESHING);
    menuCommand(lng, ID_VIEW_UPDATE_WINDOW);
    // One redraw and no more: those skipped while frozen are not made up for.
    EXPECT_EQ(lng->redrawCount(), before + 1);
    EXPECT_EQ(lng->ClientWidth, lng->GetClientSize().x);
}

// One timer for the kind, owned by the window that started it; the Quit of
// any window of the kind ends it.
TEST_F(SectionWindowTest, ClassTimerBelongsToItsCreator) {
    for (ViewKind kind : {ViewKind::Long, ViewKind::Profile}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // A reference to the global pointer, so the checks see it being set by the first command
        // and cleared by the Quit; a copy would keep its null.
        RefreshTimer*& timer = kind == ViewKind::Long ? LongTimer : ProfileTimer;
        ViewFrame* first = openView(kind);
        ViewFrame* second = openView(kind);
        ASSERT_NE(second, nullptr);
        menuCommand(first, ID_VIEW_UPDATE_1S);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->GetId(), RefreshTimerId);
        EXPECT_EQ(timer->GetInterval(), 1000);
        menuCommand(second, ID_VIEW_UPDATE_10S);
        EXPECT_EQ(timer->GetInterval(), 1000) << "a start while it runs is ignored";
        EXPECT_EQ(timer->ownerWindow(), first);
        // Ticks go to the owner only.
        const long firstBefore = first->redrawCount(), secondBefore = second->redrawCount();
        // Waiting for the owner's redraw makes sure a tick has really come, without which the
        // check on the second window would prove nothing.
        ASSERT_TRUE(pumpUntil([&] { return first->redrawCount() > firstBefore; }));
        EXPECT_EQ(second->redrawCount(), secondBefore);
        // The Quit of the second ends the updates of the kind.
        menuCommand(second, ID_VIEW_QUIT);
        // The owner is still open here, so the timer was ended by a window that does not own it.
        EXPECT_EQ(timer, nullptr);
        pumpUntil([&] { return wxTopLevelWindows.size() == 1u; });
        // Counted after the second window has gone, so redraws caused by its closing are not taken
        // for ticks.
        const long after = first->redrawCount();
        // Longer than the 1000 ms interval, so a surviving timer would be due and its tick
        // delivered by the pumping that follows.
        wxMilliSleep(1200);
        pumpOnce();
        EXPECT_EQ(first->redrawCount(), after);
        menuCommand(first, ID_VIEW_QUIT);
        ASSERT_TRUE(pumpUntil(allWindowsGone));
    }
}

TEST_F(SectionWindowTest, PictureInTheBackingBitmap) {
    ProfileFrame* cross = openProfile();
    ASSERT_NE(cross, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return cross->IsShownOnScreen(); }));
    menuCommand(cross, ID_VIEW_UPDATE_WINDOW);
    const int H = cross->GetClientSize().y;
    const wxImage img = cross->backing().bitmap().ConvertToImage();
    // The scale bar, and the lowest cell of the first column filled cyan-ish
    // (pressure = level: the minimum at the bottom).
    auto near = [&](int x, int y, int r, int g, int b) {
        // Less than 40 off in each channel: against cyan (0, 255, 255), a pixel of (30, 230, 255)
        // passes and (0, 200, 255) fails, its green being off by 55.
        return std::abs(img.GetRed(x, y) - r) < 40 && std::abs(img.GetGreen(x, y) - g) < 40 &&
               std::abs(img.GetBlue(x, y) - b) < 40;
    };
    EXPECT_TRUE(near(100, H - 100, 0, 0, 0)) << "scale bar";
    // The picture's lower left corner lies near (OffsetX, H - OffsetY).
    EXPECT_TRUE(near(cross->OffsetX + 8, H - cross->OffsetY - 20, 0, 255, 255)) << "bottom cell near the minimum";
}

}  // namespace section_views_wx_test
}  // namespace
