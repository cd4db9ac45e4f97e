// The discharge editor and its group dialog in process: opening from the main
// window, menus and commands, the idle pick through a fake mouse, the picture
// in the backing bitmap, and what the dialog shows and writes.
#include "gui/tests/recorded_boxes.h"
#include "gui/tests/wx_test_support.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/discharge_groups.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/params_f2.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/common/window_geometry.h"
#include "gui/main/discharge_box.h"
#include "gui/main/discharge_editor.h"
#include "gui/main/editor_state.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
namespace discharge_editor_wx_test {

namespace {
// Destroyed top-level windows stay in wxTopLevelWindows until wx deletes them in a later idle
// pass. The two checks leave those out, so a dialog counts as gone as soon as its destruction is
// scheduled.
std::vector<dischargeBox*> openBoxes() {
    std::vector<dischargeBox*> out;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<dischargeBox*>(w))
            if (!w->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(w)) out.push_back(box);
    return out;
}

// The event goes straight to the dialog's handler, without pointer or focus, and is handled before
// this returns. Callers can therefore check the group on the next line; the dialog itself may go
// only after events are pumped.
void press(dischargeBox* box, long id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(box->FindWindow(id));
    box->GetEventHandler()->ProcessEvent(e);
}

// One block of 3 x 12 columns of five cells on a 1 m grid (west side on x = 0).
class DischargeEditorWx : public CaseFolderTest {
protected:
    // The grid and the groups are in place before the main window is created, because the windows
    // read these globals.
    void SetUp() override {
        CaseFolderTest::SetUp();
        BoxGridShape s;
        s.nx1 = 3;
        s.ny = 12;
        s.nz = 5;
        buildBoxGrid(s);
        resetDischargeGroups();
        std::memset(Title, 0, sizeof Title);
        // The case name starts at element 1 and element 0 stays zero. The editor's title test
        // expects "case Weir", so the name is read from there.
        std::strcpy(Title + 1, "Weir");
        main = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
        main->Show(true);
    }
    // The order matters. The mouse source goes first, since it points into this fixture while
    // events are still pumped. The windows follow, and only then are the title and the case folder
    // cleared, so no window draws from data already taken down.
    void TearDown() override {
        setMouseSource(nullptr);
        // Destroy on a top-level window only schedules the deletion, so the list can be walked
        // meanwhile. The windows leave it while the next line pumps.
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        EXPECT_EQ(DischargeEditorWindow, nullptr);
        // Reset even when the check above failed, so that a stale pointer does not make the next
        // test's menu command find an editor already open.
        DischargeEditorWindow = nullptr;
        std::memset(Title, 0, sizeof Title);
        CaseFolderTest::TearDown();
    }

    // Goes through the main window's menu command as a user would. With an editor already open,
    // the command leaves it in place and the same pointer comes back.
    DischargeEditorFrame* open() {
        menuCommand(main, ID_DISCHARGE_EDITOR);
        return DischargeEditorWindow;
    }
    // Opens the editor with the whole outline in view.
    DischargeEditorFrame* openInView() {
        // The wait comes first so that the window has its real size. The view fields are then set
        // by hand, and the drawing that follows brings ViewScale, WorldMinX, WorldMinY and
        // WindowHeight in line with them; pointAtWest reads these, so it needs this drawing.
        DischargeEditorFrame* e = open();
        EXPECT_TRUE(pumpUntil([&] { return e->IsShownOnScreen(); }));
        e->ViewZoom = 0.5;
        e->OffsetX = 60;
        e->OffsetY = 60;
        e->DrawDischargeEditor();
        return e;
    }

    // The pointer over the west face of column (2, j) with the left button
    // held; the editor is the window under it.
    void pointAtWest(DischargeEditorFrame* e, int j) {
        // The frame position is a made-up screen place. It differs from zero in both directions,
        // so a poll that forgot to subtract it would miss the face.
        mouse.framePosition = wxPoint(300, 120);
        mouse.windowUnderPointer = e;
        mouse.sample.left = true;
        const double x = e->OffsetX + e->ViewScale * (0.0 - e->WorldMinX);
        // Row j spans y = j - 2 to j - 1, so its middle is j - 1.5: for j = 5 that is 3.5. World y
        // grows upwards and pixels grow downwards, hence the subtraction from the window height.
        const double y = e->WindowHeight - e->OffsetY - e->ViewScale * (j - 1.5 - e->WorldMinY);
        // The pixel is counted from the corner of the outer window, not of the client area.
        // Cutting it to an integer moves it by less than one pixel, well inside the pick's reach.
        mouse.sample.screen = mouse.framePosition + wxPoint(static_cast<int>(x), static_cast<int>(y));
        // The source is given by address, so tests that later change mouse.sample, for instance to
        // release the button, need not set it again.
        setMouseSource(&mouse);
    }
    // One hand-made idle event gives one poll of the mouse, so tests can count the redraws it
    // causes. Waiting for real idle events would leave their number open.
    void idle(DischargeEditorFrame* e) {
        wxIdleEvent event;
        e->GetEventHandler()->ProcessEvent(event);
    }

    // Client pixels of the editor's picture.
    wxImage picture(DischargeEditorFrame* e) { return e->picture().ConvertToImage(); }
    // Both corners of the rectangle belong to it, and it is cut to the picture, so one lying
    // wholly outside counts 0. A pixel matches when each channel is less than 60 off: for blue,
    // red and green up to 59 and blue from 196, which lets slightly blended edge pixels count.
    int countColour(const wxImage& img, int x0, int y0, int x1, int y1, unsigned char r, unsigned char g,
                    unsigned char b) {
        int n = 0;
        for (int y = std::max(y0, 0); y <= std::min(y1, img.GetHeight() - 1); ++y)
            for (int x = std::max(x0, 0); x <= std::min(x1, img.GetWidth() - 1); ++x)
                n += std::abs(img.GetRed(x, y) - r) < 60 && std::abs(img.GetGreen(x, y) - g) < 60 &&
                     std::abs(img.GetBlue(x, y) - b) < 60;
        return n;
    }

    // Owned by wx: TearDown destroys it through the list of top-level windows, so it must not be
    // deleted here.
    KOBRUFrame* main = nullptr;
    FakeMouseSource mouse;
};

// Records the fitted view of a first editor, changes every part of the editor's state through its
// menus, quits and opens a second one. The second must show the recorded view and the default
// mode, numbers and group, so nothing may carry over, not even the current group, which is a
// global.
TEST_F(DischargeEditorWx, OpensOnceAndStartsAfreshAfterQuit) {
    DischargeEditorFrame* e = open();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetTitle(), "KOBRU 2wx Discharge Editor case Weir");
    EXPECT_EQ(e->GetParent(), nullptr);
    EXPECT_FALSE(e->GetRect().Intersects(main->GetRect())) << "the screen has room beside the main window";
    EXPECT_EQ(e->GetSize(), wxSize(600, 500));
    EXPECT_EQ(e->GetName(), "frame");
    EXPECT_EQ(e->GetBackgroundColour(), wxColour(255, 255, 255));
    const long style = e->GetWindowStyleFlag();
    EXPECT_EQ(style & wxCLOSE_BOX, 0);
    EXPECT_NE(style & wxMAXIMIZE_BOX, 0);
    EXPECT_NE(style & wxRESIZE_BORDER, 0);
    EXPECT_TRUE(e->IsShown());
    EXPECT_EQ(MouseX, 400.0);

    // Counts the main window and the editor. The same number must hold after the second open, and
    // one less once the quit editor has been deleted.
    const std::size_t windows = wxTopLevelWindows.size();
    EXPECT_EQ(open(), e) << "a second DischargeEditor does nothing";
    EXPECT_EQ(wxTopLevelWindows.size(), windows);

    // The fitted view of a fresh editor.
    ASSERT_TRUE(pumpUntil([&] { return e->IsShownOnScreen(); }));
    // Lets the size and paint events that follow showing run, so that the fit to the window is
    // finished before its values are recorded.
    pumpOnce();
    const double zoom = e->ViewZoom, offsetX = e->OffsetX, offsetY = e->OffsetY;
    // Between them these change the zoom, both offsets, the add mode, the group (the first group's
    // id plus 6 is group 7) and the numbers.
    const int changes[] = {ID_DE_ENLARGE, ID_DE_UP, ID_DE_LEFT, ID_DE_ADD_TEN, ID_DE_GROUP1 + 6, ID_DE_NUMBERS};
    for (int id : changes) menuCommand(e, id);
    EXPECT_EQ(CurrentDischargeGroup, 7);
    menuCommand(e, ID_DE_QUIT);
    // The pointer is cleared during the quit command itself, while the frame is deleted later; the
    // next line has to wait for that.
    EXPECT_EQ(DischargeEditorWindow, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return wxTopLevelWindows.size() == windows - 1; }));

    e = open();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return e->IsShownOnScreen(); }));
    pumpOnce();
    EXPECT_EQ(e->ViewZoom, zoom);
    EXPECT_EQ(e->OffsetX, offsetX);
    EXPECT_EQ(e->OffsetY, offsetY);
    EXPECT_EQ(e->AddMode, 0);
    EXPECT_EQ(e->ShowNumbers, 1);
    EXPECT_EQ(CurrentDischargeGroup, 1);
}

// The request is not forced (Close(false)), as when the window system asks. The global pointer
// must be free at once, so that the menu command can open a new editor, and the old frame must go
// by itself and leave just the main window.
TEST_F(DischargeEditorWx, CloseRequestOfTheWindowSystemFreesThePlace) {
    DischargeEditorFrame* e = open();
    ASSERT_NE(e, nullptr);
    e->Close(false);
    EXPECT_EQ(DischargeEditorWindow, nullptr);
    ASSERT_TRUE(pumpUntil([] { return wxTopLevelWindows.size() == 1; }));
    EXPECT_NE(open(), nullptr);
}

// The label carries its accelerator text after a tab, as it is given to wx. The key selects which
// form of the label the test expects and whether it checks the accelerator.
struct ItemDef {
    const char* label;
    // Written as numbers rather than through the ID_DE_ names, so that a change of an id shows up
    // here. The groups run on without a gap: group g has 1303 + g, from 1304 to 1312.
    int id;
    int key;  // accelerator key, 0 for none
};
struct MenuDef {
    const char* title;
    std::vector<ItemDef> items;
};

// Menus and items are compared by position, so the order here is the order on screen.
const MenuDef EditorMenus[] = {
    {"Close window", {{"Quit DischargeEditor", 10004, 0}}},
    {"Show", {{"Numbers", 1334, 0}}},
    {"Discharge group",
     {{"1", 1304, 0},
      {"2", 1305, 0},
      {"3", 1306, 0},
      {"4", 1307, 0},
      {"5", 1308, 0},
      {"6", 1309, 0},
      {"7", 1310, 0},
      {"8", 1311, 0},
      {"9", 1312, 0}}},
    {"Define",
     {{"Set Discharge Values", 1300, 0},
      {"Give Discharge Boundary 1 cell", 1301, 0},
      {"Give Discharge Boundary 10 cells", 1302, 0},
      {"Give Discharge Boundary Side", 1303, 0},
      {"Remove all in group", 1333, 0}}},
    {"Move",
     {{"Left\tLeft", 1130, WXK_LEFT},
      {"Right\tRight", 1131, WXK_RIGHT},
      {"Up\tUp", 1132, WXK_UP},
      {"Down\tDown", 1133, WXK_DOWN}}},
    {"Scale", {{"Enlarge\tPgUp", 1100, WXK_PAGEUP}, {"Shrink\tPgDn", 1101, WXK_PAGEDOWN}}},
};

TEST_F(DischargeEditorWx, MenuTree) {
    DischargeEditorFrame* e = open();
    wxMenuBar* bar = e->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    // Stops the test on a different count, since the loop below uses the same index for the bar
    // and the table.
    ASSERT_EQ(bar->GetMenuCount(), std::size(EditorMenus));
    for (std::size_t m = 0; m < std::size(EditorMenus); ++m) {
        const MenuDef& def = EditorMenus[m];
        SCOPED_TRACE(def.title);
        EXPECT_EQ(bar->GetMenuLabel(m), def.title);
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        ASSERT_EQ(items.size(), def.items.size());
        std::size_t i = 0;
        for (const wxMenuItem* item : items) {
            const ItemDef& want = def.items[i++];
            SCOPED_TRACE(want.label);
            EXPECT_EQ(item->GetId(), want.id);
            // The label as written; GTK drops the arrow keys from the
            // labels, as it takes them for no menu accelerator.
            const wxString label = item->GetItemLabel();
            // The four arrow key codes follow one another in wx, from WXK_LEFT to WXK_DOWN, so
            // this range covers them and leaves out 0 and the page keys.
            if (want.key >= WXK_LEFT && want.key <= WXK_DOWN) {
                EXPECT_EQ(label, wxString(want.label).BeforeFirst('\t'));
            } else {
                EXPECT_EQ(label, want.label);
            }
            // "Numbers" is a plain item too, although it switches something on and off: it shows
            // no check mark.
            EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
            EXPECT_TRUE(item->GetHelp().empty());
            // GetAccel hands over a new entry, or null when the item has none. The caller owns it,
            // hence the delete at the end of the loop body.
            wxAcceleratorEntry* accel = item->GetAccel();
            if (want.key == WXK_PAGEUP || want.key == WXK_PAGEDOWN) {
                ASSERT_NE(accel, nullptr);
                EXPECT_EQ(accel->GetKeyCode(), want.key);
                EXPECT_EQ(accel->GetFlags(), wxACCEL_NORMAL);
            }
            delete accel;
        }
    }
}

// Sends real key strokes through the accelerators, where the next test calls the commands
// directly. The strokes go to whichever window has the focus, so the test has to wait until the
// editor is active.
TEST_F(DischargeEditorWx, KeysMoveAndScale) {
    DischargeEditorFrame* e = open();
    ASSERT_TRUE(pumpUntil([&] { return e->IsShownOnScreen(); }));
    e->Raise();
    e->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return e->IsActive(); })) << "the window manager gives the editor the focus";
    pumpOnce();
    // The steps start from the unzoomed view at the corner, the user's view
    // from then on (a pan ends the fitting on resizes).
    menuCommand(e, ID_DE_UP);
    e->ViewZoom = 1.0;
    e->OffsetX = e->OffsetY = 0;
    // The window manager's last configure events redraw once more; let them pass.
    for (int k = 0; k < 5; ++k) {
        // Five rounds of 60 ms, about 0.3 s. A late redraw from the window manager would otherwise
        // be counted with a key's own and break the check for exactly one.
        wxMilliSleep(60);
        pumpOnce();
    }
    // Each row starts from the view the row before left. Page up scales by 1.2 about the centre
    // (300, 250) of the 600 x 500 window: 300 - 300 * 1.2 = -60 and 250 - 250 * 1.2 = -50. Page
    // down scales by 0.8: 300 - 360 * 0.8 = 12 and 250 - 300 * 0.8 = 10.
    const struct {
        int key;
        double zoom, offsetX, offsetY;
    } steps[] = {
        {WXK_UP, 1.0, 0, 30}, {WXK_RIGHT, 1.0, 30, 30}, {WXK_DOWN, 1.0, 30, 0}, {WXK_LEFT, 1.0, 0, 0},
        {WXK_PAGEUP, 1.2, -60, -50}, {WXK_PAGEDOWN, 0.96, 12, 10},
    };
    wxUIActionSimulator keys;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        const long before = e->redrawCount();
        keys.Char(s.key);
        EXPECT_TRUE(pumpUntil([&] { return e->redrawCount() > before; }));
        // One more round after the first redraw, so that a second one caused by the same key would
        // show in the count.
        pumpOnce();
        EXPECT_EQ(e->redrawCount(), before + 1);
        EXPECT_DOUBLE_EQ(e->ViewZoom, s.zoom);
        EXPECT_DOUBLE_EQ(e->OffsetX, s.offsetX);
        EXPECT_DOUBLE_EQ(e->OffsetY, s.offsetY);
    }
}

// The commands are handled inside menuCommand, so the state and the redraw count can be read right
// after it without pumping.
TEST_F(DischargeEditorWx, ViewCommandsChangeTheViewAndRedraw) {
    DischargeEditorFrame* e = open();
    ASSERT_TRUE(pumpUntil([&] { return e->IsShownOnScreen(); }));
    pumpOnce();
    // The steps start from the unzoomed view at the corner.
    e->ViewZoom = 1.0;
    e->OffsetX = e->OffsetY = 0;
    // The rows build on one another: the moves lead back to offset 0, the numbers go off and on
    // again, and choosing a group leaves the add mode at 100.
    const struct {
        int id;
        double zoom, offsetX, offsetY;
        int addMode, numbers, group;
    } steps[] = {
        {ID_DE_UP, 1.0, 0, 30, 0, 1, 1},       {ID_DE_RIGHT, 1.0, 30, 30, 0, 1, 1},
        {ID_DE_DOWN, 1.0, 30, 0, 0, 1, 1},     {ID_DE_LEFT, 1.0, 0, 0, 0, 1, 1},
        {ID_DE_NUMBERS, 1.0, 0, 0, 0, 0, 1},   {ID_DE_NUMBERS, 1.0, 0, 0, 0, 1, 1},
        {ID_DE_ADD_ONE, 1.0, 0, 0, 1, 1, 1},   {ID_DE_ADD_TEN, 1.0, 0, 0, 10, 1, 1},
        {ID_DE_ADD_SIDE, 1.0, 0, 0, 100, 1, 1}, {ID_DE_GROUP1 + 8, 1.0, 0, 0, 100, 1, 9},
        {ID_DE_GROUP1 + 3, 1.0, 0, 0, 100, 1, 4},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.id);
        const long before = e->redrawCount();
        menuCommand(e, s.id);
        EXPECT_EQ(e->redrawCount(), before + 1);
        EXPECT_EQ(e->ViewZoom, s.zoom);
        EXPECT_EQ(e->OffsetX, s.offsetX);
        EXPECT_EQ(e->OffsetY, s.offsetY);
        EXPECT_EQ(e->AddMode, s.addMode);
        EXPECT_EQ(e->ShowNumbers, s.numbers);
        EXPECT_EQ(CurrentDischargeGroup, s.group);
    }
    // Zoom about the centre of the outer window.
    menuCommand(e, ID_DE_ENLARGE);
    EXPECT_DOUBLE_EQ(e->ViewZoom, 1.2);
    EXPECT_DOUBLE_EQ(e->OffsetX, -0.2 * 300);
    EXPECT_DOUBLE_EQ(e->OffsetY, -0.2 * 250);
    menuCommand(e, ID_DE_SHRINK);
    // Shrinking multiplies by 0.8, so it does not undo the enlargement: 1.2 * 0.8 = 0.96.
    EXPECT_DOUBLE_EQ(e->ViewZoom, 0.96);
    // "Set Discharge Values" opens a dialog and does not redraw.
    const long before = e->redrawCount();
    // Chosen twice because the command opens a new dialog each time instead of raising the one
    // already open.
    menuCommand(e, ID_DE_SET_VALUES);
    menuCommand(e, ID_DE_SET_VALUES);
    EXPECT_EQ(e->redrawCount(), before);
    const std::vector<dischargeBox*> boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // Without a parent the dialog is not destroyed along with the editor; a later test writes
    // through one after the editor has quit.
    EXPECT_EQ(boxes[0]->GetParent(), nullptr);
    EXPECT_EQ(boxes[0]->GetId(), 0);
    EXPECT_TRUE(boxes[0]->IsShown());
}

TEST_F(DischargeEditorWx, IdlePickAddsAColumnAndShowsTheHit) {
    DischargeEditorFrame* e = openInView();
    RecordingCanvas rec;
    // The recorder is a local of this test, so it has to be detached at the end: TearDown still
    // pumps events while the editor exists.
    e->setRecorder(&rec);
    menuCommand(e, ID_DE_ADD_ONE);
    pointAtWest(e, 5);
    // Read after the menu command, which redraws as well, so that the difference is the pick's
    // redraw alone.
    const long before = e->redrawCount();
    idle(e);
    EXPECT_EQ(e->redrawCount(), before + 1);
    const DischargeGroup& d = DischargeGroups[1];
    EXPECT_EQ(d.nosides, 1);
    EXPECT_EQ(d.surfno, 5);
    // The poll stores the pointer relative to the outer frame, the same origin that the view's
    // offsets use.
    EXPECT_EQ(wxPoint(MouseX, MouseY), mouse.sample.screen - mouse.framePosition);
    auto hasText = [&](const std::string& s) {
        for (const auto& p : rec.primitives())
            if (p.kind == RecordingCanvas::Kind::Text && p.text == s) return true;
        return false;
    };
    EXPECT_TRUE(hasText("Hit (1,5)"));
    EXPECT_TRUE(hasText("Hit point (1,5)"));
    // The next redraw shows neither.
    mouse.sample.left = false;
    idle(e);
    // Drops the texts recorded so far; the hit labels of the pick's own drawing would otherwise be
    // found again.
    rec.clear();
    e->DrawDischargeEditor();
    EXPECT_FALSE(hasText("Hit (1,5)"));
    EXPECT_FALSE(hasText("Hit point (1,5)"));
    e->setRecorder(nullptr);
}

// Every case puts the pointer exactly on a face that would be picked and changes one condition:
// the button, or the window under the pointer. The unchanged redraw count shows that not even a
// missed pick was registered.
TEST_F(DischargeEditorWx, ButtonsMeantForOtherPlacesAddNothing) {
    DischargeEditorFrame* e = openInView();
    menuCommand(e, ID_DE_ADD_ONE);
    menuCommand(e, ID_DE_SET_VALUES);
    dischargeBox* box = openBoxes().at(0);
    const wxPoint origin = frameOriginOffset(*e);
    const struct {
        const char* name;
        bool left;
        int under;  // 0 editor, 1 main window, 2 dialog, 3 none
        wxPoint shift;
    } cases[] = {
        {"button up", false, 0, {0, 0}},
        {"main window over the editor", true, 1, {0, 0}},
        {"dialog over the editor", true, 2, {0, 0}},
        {"another program's window", true, 3, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pointAtWest(e, 5);
        mouse.sample.left = c.left;
        // Indexed by the case's "under" number. Null stands for a place where none of this
        // program's windows lies under the pointer.
        const wxWindow* under[] = {e, main, box, nullptr};
        mouse.windowUnderPointer = under[c.under];
        const long before = e->redrawCount();
        idle(e);
        EXPECT_EQ(e->redrawCount(), before);
        EXPECT_EQ(DischargeGroups[1].nosides, 0);
    }
    // In the menu bar, above the client area: the pointer is off the face
    // there, but the poll must not even take the position.
    pointAtWest(e, 5);
    // One pixel above the client area: the frame's top plus the height of what lies above the
    // client area, less 1.
    mouse.sample.screen.y = mouse.framePosition.y + origin.y - 1;
    // A marker that no poll at this place could produce, so any write to MouseX would show.
    MouseX = MouseY = -7;
    idle(e);
    EXPECT_EQ(MouseX, -7);
    // With no block the button does nothing at all (once the picture shows
    // that there is none).
    pointAtWest(e, 5);
    NoBlocks = 0;
    e->DrawDischargeEditor();
    const long before = e->redrawCount();
    idle(e);
    EXPECT_EQ(e->redrawCount(), before);
    EXPECT_EQ(DischargeGroups[1].nosides, 0);
}

// The automatic groups of F 314 are set up again at every grid rebuild of
// the flow: a group the user changed in the editor and its dialog keeps the
// picked column and the typed discharge there, and the editor redraws when
// the groups change behind it (it went on showing faces that were gone).
TEST_F(DischargeEditorWx, EditsStayWhenTheFlowSetsUpTheAutomaticGroupsAgain) {
    // Switches on the automatic groups with a discharge for each of the first two. Set up on this
    // grid, each group takes the 12 columns of one edge.
    Fint(314, 1) = 1;
    Fint(314, 2) = 1;
    F237Discharge[1] = F237Discharge[2] = 10.0;
    defaultDischargeGroups();
    ASSERT_EQ(DischargeGroups[2].nosides, 12) << "the east edge";
    DischargeEditorFrame* e = openInView();
    menuCommand(e, ID_DE_ADD_ONE);
    menuCommand(e, ID_DE_GROUP1 + 1);
    // Group 2 holds the east edge, so a west column is new to it and makes the thirteenth. A
    // column of its own edge would already be listed and add nothing.
    pointAtWest(e, 5);
    idle(e);
    // With the button still held, the idle events further down would pick again and spoil the
    // redraw counts.
    mouse.sample.left = false;
    ASSERT_EQ(DischargeGroups[2].nosides, 13);
    menuCommand(e, ID_DE_SET_VALUES);
    dischargeBox* box = openBoxes().at(0);
    // Typed in m3/s and stored in kg/s: 15 becomes 15000, against the 10 that the set-up would
    // give again.
    box->DischargeText->SetValue("15");
    press(box, dischargeBox::ID_BUTTON1);

    const DischargeGroup& d = DischargeGroups[2];
    // Run twice, because an edit mark that the first rebuild used up would let the second one
    // overwrite the group.
    for (int rebuild = 1; rebuild <= 2; ++rebuild) {
        SCOPED_TRACE(rebuild);
        defaultDischargeGroups();
        EXPECT_EQ(d.nosides, 13);
        // Entry 12 is the thirteenth side point. It has x = 0, while the automatic ones of the
        // east edge have x = 3.
        EXPECT_EQ(d.sidex[12], 0.0) << "the picked west face";
        EXPECT_EQ(d.surfno, 13 * 5);
        EXPECT_DOUBLE_EQ(d.discharge, 15000.0);
        EXPECT_EQ(DischargeGroups[1].nosides, 12) << "the group left alone is set up again";
    }

    // A change behind the editor: the next idle time redraws, once.
    e->DrawDischargeEditor();
    // The drawing just before makes the picture match the groups, so this idle event has nothing
    // to redraw. After the change below the first idle event redraws and the second does not,
    // which shows that the redraw also renews what the editor compares with.
    long before = e->redrawCount();
    idle(e);
    EXPECT_EQ(e->redrawCount(), before);
    DischargeGroups[1].surfno = 0;
    idle(e);
    EXPECT_EQ(e->redrawCount(), before + 1);
    idle(e);
    EXPECT_EQ(e->redrawCount(), before + 1);
}

// Reads pixels of the backing bitmap around the picked face: blue after the pick, still blue after
// the dialog has made the group an outflow, green once something redraws.
TEST_F(DischargeEditorWx, PictureShowsGroupFacesAndTheirColourAfterTheDialog) {
    DischargeEditorFrame* e = openInView();
    menuCommand(e, ID_DE_ADD_ONE);
    pointAtWest(e, 5);
    idle(e);
    mouse.sample.left = false;
    ASSERT_EQ(DischargeGroups[1].surfno, 5);
    ASSERT_EQ(DischargeGroups[1].inflow, 1);

    const wxPoint origin = frameOriginOffset(*e);
    // The view's formula gives pixels of the outer window, and the picture covers the client area,
    // so the offset between the two origins is taken off.
    const int x = static_cast<int>(e->OffsetX + e->ViewScale * (0.0 - e->WorldMinX)) - origin.x;
    const int y = static_cast<int>(e->WindowHeight - e->OffsetY - e->ViewScale * (3.5 - e->WorldMinY)) - origin.y;
    wxImage img = picture(e);
    // The window is 5 by 11 pixels. The face is drawn two pixels wide and covers at most 22 of
    // them, so asking for more than 8 leaves room for rounding of its place and ends.
    EXPECT_GT(countColour(img, x - 2, y - 5, x + 2, y + 5, 0, 0, 255), 8) << "inflow faces blue";
    EXPECT_EQ(countColour(img, x - 2, y - 5, x + 2, y + 5, 0, 255, 0), 0);
    EXPECT_GT(countColour(img, 50, 50, 160, 66, 0, 0, 0), 20) << "\"Discharge Editor\" at (50, 50)";
    // The red tick of grid line j = 10 on the west side.
    const int y10 = static_cast<int>(e->WindowHeight - e->OffsetY - e->ViewScale * (9 - e->WorldMinY)) - origin.y;
    // Starts 2 pixels inside the west side, clear of the outline itself, so that the red counted
    // is the tick's.
    EXPECT_GT(countColour(img, x + 2, y10 - 1, x + 8, y10 + 1, 255, 0, 0), 4);

    // The dialog makes the group an outflow: the faces turn green at the next redraw.
    menuCommand(e, ID_DE_SET_VALUES);
    dischargeBox* box = openBoxes().at(0);
    box->InflowCheck->SetValue(false);
    press(box, dischargeBox::ID_BUTTON1);
    EXPECT_EQ(DischargeGroups[1].inflow, 0);
    img = picture(e);
    EXPECT_GT(countColour(img, x - 2, y - 5, x + 2, y + 5, 0, 0, 255), 8) << "no redraw at OK";
    // Used for its redraw alone; the numbers do not matter to the pixels counted.
    menuCommand(e, ID_DE_NUMBERS);
    img = picture(e);
    EXPECT_EQ(countColour(img, x - 2, y - 5, x + 2, y + 5, 0, 0, 255), 0);
    EXPECT_GT(countColour(img, x - 2, y - 5, x + 2, y + 5, 0, 255, 0), 8);
}

// The dialog.
struct ControlDef {
    const char* kind;
    const char* label;
    // The place in the client area. For the static labels x is a right limit, since a wide text
    // may start further left; the other controls must stand exactly there.
    wxPoint at;
    const char* name;
};

// In the order in which the dialog creates its controls, which is the order of GetChildren; the
// test pairs them by index.
const ControlDef BoxControls[] = {
    {"static", "Discharge (m3/s)", {72, 42}, "ID_STATICTEXT1"},
    {"static", "Inflow", {72, 82}, "ID_STATICTEXT2"},
    {"static", "Zero gradient", {72, 130}, "ID_STATICTEXT3"},
    {"static", "Only bed cell", {72, 170}, "ID_STATICTEXT3"},
    {"text", "", {168, 42}, "ID_TEXTCTRL1"},
    {"check", " ", {168, 82}, " "},
    {"check", " ", {168, 130}, " "},
    {"check", " ", {168, 170}, " "},
    {"button", "OK", {40, 208}, "ID_BUTTON1"},
    {"button", "Cancel", {184, 208}, "ID_BUTTON2"},
};

TEST_F(DischargeEditorWx, DialogControls) {
    DischargeGroups[1].discharge = 0;
    dischargeBox* box = new dischargeBox(nullptr, 0);
    box->Show(true);
    EXPECT_EQ(box->GetTitle(), "Give data for discharge group 1");
    EXPECT_EQ(box->GetName(), "Give discharge data");
    // Wide enough for the window manager's title bar to show its title whole
    // (at 307 pixels "Give data for discharge group 3" was cut).
    EXPECT_EQ(box->GetClientSize().y, 267);
    EXPECT_GE(box->GetClientSize().x, 307);
    // The title is measured in bold, so that a title bar which draws it that way has room too.
    wxFont bold = box->GetFont();
    bold.MakeBold();
    int titleWidth = 0, titleHeight = 0;
    box->GetTextExtent(box->GetTitle(), &titleWidth, &titleHeight, nullptr, nullptr, &bold);
    EXPECT_GE(box->GetClientSize().x, titleWidth + 130) << "beside the icon and three buttons";
    EXPECT_NE(box->GetWindowStyleFlag() & wxCLOSE_BOX, 0);
    const wxWindowList& children = box->GetChildren();
    ASSERT_EQ(children.size(), std::size(BoxControls));
    std::size_t i = 0;
    for (const wxWindow* w : children) {
        const ControlDef& want = BoxControls[i++];
        SCOPED_TRACE(want.name);
        const std::string kind = dynamic_cast<const wxStaticText*>(w) ? "static"
                                 : dynamic_cast<const wxTextCtrl*>(w) ? "text"
                                 : dynamic_cast<const wxCheckBox*>(w) ? "check"
                                 : dynamic_cast<const wxButton*>(w)   ? "button"
                                                                      : "?";
        EXPECT_EQ(kind, want.kind);
        // A text control is left out because what it shows is its value, which another test
        // checks.
        if (kind != "text") {
            EXPECT_EQ(w->GetLabel(), want.label);
        }
        if (kind == "static") {
            // At or left of its place, whole, and clear of the control beside it.
            const wxRect r = w->GetRect();
            EXPECT_EQ(r.y, want.at.y);
            EXPECT_LE(r.x, want.at.x);
            EXPECT_GE(r.width, w->GetBestSize().x);
            for (const wxWindow* c : children) {
                if (c == w || dynamic_cast<const wxStaticText*>(c)) continue;
                const wxRect o = c->GetRect();
                // True when the two share some rows and the control starts further right than the
                // label. The label must then end before it: "Discharge (m3/s)" at y = 42 may reach
                // x = 168 at most, where the text field begins.
                if (r.y < o.y + o.height && o.y < r.y + r.height && o.x > r.x) {
                    EXPECT_LE(r.x + r.width, o.x);
                }
            }
        } else {
            EXPECT_EQ(w->GetPosition(), want.at);
        }
        EXPECT_EQ(w->GetName(), want.name);
    }
    EXPECT_EQ(box->FindWindow(dischargeBox::ID_TEXTCTRL1), box->DischargeText);
    // "Only bed cell" carries the id of "Zero gradient".
    std::vector<long> ids;
    for (const wxWindow* w : children) ids.push_back(w->GetId());
    EXPECT_EQ(ids[2], ids[3]);
    EXPECT_EQ(ids[2], dischargeBox::ID_STATICTEXT3);
    // These are the tick boxes of "Inflow" and "Zero gradient"; the shared id is confined to the
    // labels.
    EXPECT_NE(ids[5], ids[6]);
}

// Each case loads group 6, opens a dialog, edits it, presses OK and compares what was shown and
// what was stored. The discharge is shown divided by 1000 with six significant digits, so OK
// rounds even an untouched value: 12345.67 shows as 12.3457 and is stored as 12345.7.
TEST_F(DischargeEditorWx, DialogShowsAndWritesTheCurrentGroup) {
    const struct {
        const char* name;
        double discharge;
        // A last level of 2 shows as "Only bed cell" ticked, and any other value here as unticked.
        // OK writes 2 or 200 from the tick alone, so 151 and 999 do not survive it.
        int inflow, zero, lastlevel;
        const char* shown;
        bool shownInflow, shownZero, shownBed;
        const char* typed;  // null: left as shown
        bool tickBed;
        double written;
        int writtenLevel;
    } cases[] = {
        {"kg/s shown in m3/s", 150000, 1, 0, 151, "150", true, false, false, nullptr, false, 150000, 200},
        {"six digits", 12345.67, 0, 1, 2, "12.3457", false, true, true, nullptr, true, 12345.7, 2},
        {"unit after the number", 0, 1, 1, 200, "0", true, true, false, "12.5 m3/s", false, 12500, 200},
        {"other last level", 3000, 0, 0, 999, "3", false, false, false, nullptr, false, 3000, 200},
        {"other last level ticked", 3000, 0, 0, 999, "3", false, false, false, nullptr, true, 3000, 2},
        {"negative kept", 0, 1, 0, 2, "0", true, false, true, "-4", true, -4000, 2},
        // A field that holds no number as typed is refused in a box: the
        // group stays as it was (its last level too) and the dialog open.
        {"empty refused", 7000, 1, 0, 2, "7", true, false, true, "", false, 7000, 2},
        {"letters refused", 7000, 1, 0, 2, "7", true, false, true, "abc", true, 7000, 2},
        {"beyond a double refused", 7000, 1, 0, 2, "7", true, false, true, "1e999", false, 7000, 2},
        {"decimal comma refused", 7000, 1, 0, 2, "7", true, false, true, "1,5", false, 7000, 2},
    };
    // Collects the texts of the refusal boxes over all the cases, so they can be counted at the
    // end.
    RecordedBoxes boxes;
    CurrentDischargeGroup = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DischargeGroup& d = DischargeGroups[6];
        d.discharge = c.discharge;
        d.inflow = c.inflow;
        d.zerogradient = c.zero;
        d.lastlevel = c.lastlevel;
        dischargeBox* box = new dischargeBox(nullptr, 0);
        box->Show(true);
        EXPECT_EQ(box->DischargeText->GetValue(), c.shown);
        EXPECT_EQ(box->InflowCheck->GetValue(), c.shownInflow);
        EXPECT_EQ(box->ZeroGradientCheck->GetValue(), c.shownZero);
        EXPECT_EQ(box->BedCellCheck->GetValue(), c.shownBed);
        if (c.typed) box->DischargeText->SetValue(c.typed);
        // The tick is set in the refused cases too. In "empty refused" it is taken away while the
        // last level must stay 2, so the dialog may write nothing before the number has been
        // accepted.
        box->BedCellCheck->SetValue(c.tickBed);
        // The count before the press tells whether this press raised a box, as the list keeps
        // those of earlier cases.
        const std::size_t shown = boxes.texts.size();
        press(box, dischargeBox::ID_BUTTON1);
        EXPECT_DOUBLE_EQ(d.discharge, c.written);
        EXPECT_EQ(d.inflow, c.shownInflow ? 1 : 0);
        EXPECT_EQ(d.zerogradient, c.shownZero ? 1 : 0);
        EXPECT_EQ(d.lastlevel, c.writtenLevel);
        const bool refused = boxes.texts.size() > shown;
        if (refused) {
            EXPECT_EQ(boxes.texts.back().rfind("Give data for discharge group 6, field Discharge (m3/s): ", 0), 0u)
                << boxes.texts.back();
            EXPECT_EQ(openBoxes().size(), 1u) << "the dialog stays open";
            // A refused dialog stays open, so it has to be removed here; otherwise the wait below
            // would time out and the dialog would be counted in the next case.
            box->Destroy();
        }
        EXPECT_TRUE(pumpUntil([] { return openBoxes().empty(); })) << "OK closes the dialog";
    }
    EXPECT_EQ(boxes.texts.size(), 4u) << "the four values that are no number";
}

TEST_F(DischargeEditorWx, CancelWritesNothing) {
    DischargeGroup& d = DischargeGroups[1];
    d.discharge = 4000;
    // Neither 2 nor 200, the two values that OK writes, so any write of the tick box would show.
    d.lastlevel = 999;
    dischargeBox* box = new dischargeBox(nullptr, 0);
    box->Show(true);
    box->DischargeText->SetValue("9");
    box->InflowCheck->SetValue(false);
    box->BedCellCheck->SetValue(true);
    press(box, dischargeBox::ID_BUTTON2);
    EXPECT_EQ(d.discharge, 4000);
    EXPECT_EQ(d.inflow, 1);
    EXPECT_EQ(d.lastlevel, 999);
    EXPECT_TRUE(pumpUntil([] { return openBoxes().empty(); }));
}

// A dialog keeps the values it read when it opened, but its OK writes to the group current at that
// moment. The test changes the group between opening and OK to tell the two apart.
TEST_F(DischargeEditorWx, EachDialogWritesTheGroupCurrentAtItsOK) {
    DischargeEditorFrame* e = open();
    menuCommand(e, ID_DE_GROUP1 + 1);
    DischargeGroups[2].discharge = 2000;
    menuCommand(e, ID_DE_SET_VALUES);
    dischargeBox* first = openBoxes().at(0);
    EXPECT_EQ(first->GetTitle(), "Give data for discharge group 2");
    menuCommand(e, ID_DE_GROUP1 + 4);
    EXPECT_TRUE(pumpUntil([&] { return first->GetTitle() == "Give data for discharge group 5"; }))
        << "the title names the group its OK writes";
    menuCommand(e, ID_DE_SET_VALUES);
    // Picks the dialog that is not the first, whatever the order of the list.
    dischargeBox* second = openBoxes().at(1) == first ? openBoxes().at(0) : openBoxes().at(1);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->DischargeText->GetValue(), "2");
    EXPECT_EQ(second->DischargeText->GetValue(), "0");
    press(first, dischargeBox::ID_BUTTON1);
    // The first dialog still shows the 2 m3/s read from group 2, and they arrive in group 5 as
    // 2000.
    EXPECT_EQ(DischargeGroups[5].discharge, 2000) << "group 5 is current at the first OK";
    menuCommand(e, ID_DE_GROUP1 + 6);
    second->DischargeText->SetValue("33");
    // The editor goes; the dialog stays and still writes.
    menuCommand(e, ID_DE_QUIT);
    ASSERT_TRUE(pumpUntil([] { return DischargeEditorWindow == nullptr && openBoxes().size() == 1; }));
    press(second, dischargeBox::ID_BUTTON1);
    // Group 7 was chosen after the second dialog opened on group 5, so its 33 m3/s go there; the
    // current group outlives the editor.
    EXPECT_EQ(DischargeGroups[7].discharge, 33000);
    EXPECT_EQ(DischargeGroups[2].discharge, 2000);
    // With no valid group current the OK writes nothing and the dialog stays.
    CurrentDischargeGroup = 0;
    dischargeBox* third = new dischargeBox(nullptr, 0);
    third->Show(true);
    third->DischargeText->SetValue("5");
    press(third, dischargeBox::ID_BUTTON1);
    // Gives a dialog that had closed itself the time to go, so that the count below means
    // something.
    pumpOnce();
    EXPECT_EQ(openBoxes().size(), 1u);
    // Element 0 is checked as well, because group number 0 would lead there if it were taken as an
    // index.
    for (int g = 0; g < NoDischargeGroups; ++g) EXPECT_NE(DischargeGroups[g].discharge, 5000) << g;
}
}  // namespace

}  // namespace discharge_editor_wx_test
}  // namespace
