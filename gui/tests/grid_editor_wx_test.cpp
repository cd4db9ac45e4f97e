// The grid editor window in process, on the real core: opening from the main
// window, the menu tree, the view commands, the picture in the backing
// bitmap, the close paths, and the four input frames with their checks.
#include "gui/tests/grid_editor_fixture.h"
#include "gui/tests/wx_test_support.h"

#include "core/run/computation_guard.h"
#include "core/model/title.h"
#include "gui/common/dialogs.h"
#include "gui/common/window_geometry.h"
#include "gui/main/coordinate_box.h"
#include "gui/main/geodata_box.h"
#include "gui/main/grid_box.h"
#include "gui/main/grid_editor_frame.h"
#include "gui/main/grid_scale_box.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstring>

namespace {
namespace grid_editor_wx_test {

namespace {
// Takes the place of the message boxes: it keeps the text and answers OK at once, so a refusal can
// be checked without a modal box that would stop the test.
class RecordingDialogs : public DialogService {
public:
    int messageBox(const wxString& message, const wxString&, long, wxWindow*) override {
        messages.push_back(message.ToStdString());
        return wxOK;
    }
    std::vector<std::string> messages;
};

// Collects the top-level windows of type T that are still in use. wxWidgets deletes a closed frame
// later, from its event loop, so a frame may stay in the list for a while after closing; those
// being deleted or scheduled for it are left out.
template <class T>
std::vector<T*> openFrames() {
    std::vector<T*> out;
    for (wxWindow* w : wxTopLevelWindows)
        if (T* t = dynamic_cast<T*>(w); t && !w->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(w))
            out.push_back(t);
    return out;
}

// Hands a command event straight to the window's handlers. They have run when this returns, but
// work they start in the background or leave to the event loop has not necessarily finished; for
// that the tests pump events.
void send(wxWindow* w, wxEventType type, int id) {
    wxCommandEvent e(type, id);
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

// Compares addresses and does not look into w, so it can be called after the frame has been
// deleted.
bool closed(wxWindow* w) {
    for (wxWindow* t : openFrames<wxWindow>())
        if (t == w) return false;
    return true;
}

// Runs the real frames inside the test process. A test opens a frame, sends it menu or button
// events, pumps the event loop until delayed work is done, and then checks the shared editor
// state, the frame's members and the recorded messages.
class GridEditorWindowTest : public GridEditorPlanTest {
protected:
    void SetUp() override {
        GridEditorPlanTest::SetUp();
        // A window left from an earlier test would spoil the counts of open frames, so the test
        // stops here if there is one.
        ASSERT_TRUE(allWindowsGone());
        setDialogService(&dialogs_);
    }
    // The order matters. A running computation must end before its windows and arrays go, the
    // windows must be gone before the dialog service is taken away, and the base class clears the
    // shared state last.
    void TearDown() override {
        EXPECT_TRUE(pumpUntil([] { return !computationActive(); }));
        // Destroy on a frame queues it for deletion, so the list keeps its entries while the loop
        // walks through it. The pump that follows does the deleting.
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        // An editor that goes away must clear the shared pointer, or the input frames would use a
        // deleted window.
        EXPECT_EQ(GridEditorWindow, nullptr);
        // The service points to a member of this fixture, so it is detached before the fixture
        // ends.
        setDialogService(nullptr);
        GridEditorPlanTest::TearDown();
    }

    // Opens an editor without a main window. GridEditorWindow has to be set, as the input frames
    // reach the editor through it. The first draw computes the transform that the tests read. The
    // frame belongs to wxWidgets and is destroyed in TearDown, so the caller must not delete it.
    GridEditorFrame* openEditor() {
        GridEditorFrame* editor = new GridEditorFrame(nullptr, "KOBRU 2wx Grid Editor case test");
        GridEditorWindow = editor;
        editor->SetBackgroundColour(wxColour(255, 255, 255));
        editor->Show(true);
        editor->DrawGridEditor();
        return editor;
    }
    void menu(GridEditorFrame* editor, int id) { send(editor, wxEVT_MENU, id); }

    RecordingDialogs dialogs_;
};

TEST_F(GridEditorWindowTest, MainWindowOpensOneEditorAtATime) {
    // The case title is stored from index 1, and the editor's window title takes it from there.
    std::strcpy(Title + 1, "Glomma reach");
    KOBRUFrame* main = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
    send(main, wxEVT_MENU, ID_GRID_EDITOR);
    GridEditorFrame* first = GridEditorWindow;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTitle(), "KOBRU 2wx Grid Editor case Glomma reach");
    EXPECT_TRUE(first->IsShown());
    EXPECT_EQ(first->GetBackgroundColour(), wxColour(255, 255, 255));
    EXPECT_EQ(first->GetSize(), wxSize(600, 500));
    EXPECT_EQ(first->GetName(), "frame");
    // The editor has no close box, so the user leaves it by the Quit command in its menu.
    EXPECT_EQ(first->GetWindowStyleFlag() & wxCLOSE_BOX, 0);
    EXPECT_NE(first->GetWindowStyleFlag() & wxRESIZE_BORDER, 0);
    EXPECT_GE(first->redrawCount(), 1);

    // A second command while the editor is open keeps the same frame and makes no new one.
    send(main, wxEVT_MENU, ID_GRID_EDITOR);
    EXPECT_EQ(GridEditorWindow, first);
    EXPECT_EQ(openFrames<GridEditorFrame>().size(), 1u);

    menu(first, GE_QUIT);
    // The pointer is cleared within the command, while the frame itself goes later in the event
    // loop. Only then is the count of one after reopening sure to be the new frame alone.
    EXPECT_EQ(GridEditorWindow, nullptr);
    ASSERT_TRUE(pumpUntil([] { return openFrames<GridEditorFrame>().empty(); }));
    send(main, wxEVT_MENU, ID_GRID_EDITOR);
    ASSERT_NE(GridEditorWindow, nullptr);
    EXPECT_EQ(openFrames<GridEditorFrame>().size(), 1u);
}

// A menu with its items in order: label with accelerator text, and command id. The numbers are
// written out here, so a changed id shows up as a failure.
struct MenuDef {
    const char* title;
    std::vector<std::pair<const char*, int>> items;  // id 0: separator
};

TEST_F(GridEditorWindowTest, MenuTree) {
    const MenuDef menus[] = {
        {"File", {{"Quit GridEditor", 10004}, {"Write fixpoints", 1235}}},
        {"View",
         {{"Show all grid numbers", 1335}, {"Show 10th grid numbers", 1336}, {"Show 100th grid numbers", 1337},
          {"View grid cells", 1221}, {"Line thickness", 1200}, {"", 0}, {"All blocks", 1238}, {"Block 1", 1140},
          {"Block 2", 1141}, {"Block 3", 1142}, {"Block 4", 1143}, {"Block 5", 1144}}},
        {"Geodata",
         {{"Read geodata", 10010}, {"Write geodata", 10011}, {"Show geodata", 1217}, {"Hide geodata", 1218},
          {"Show more points", 1219}, {"Show less points", 1220}, {"", 0}, {"Add/delete geodata points", 1215},
          {"Stop adding/deleting geodata points", 1229}}},
        {"Add Block",
         {{"New - size", 1120}, {"Upstream right corner", 1225}, {"Upstream left corner", 1226},
          {"Downstream left corner", 1227}, {"Downstream right corner", 1228}, {"Delete", 1121},
          {"Block from koosurf", 1209}, {"Add nested block", 1240}, {"Add nested from koosurf", 1241}}},
        {"Define",
         {{"Coordinates", 1134}, {"", 0}, {"Set Fixpoints all", 1201}, {"Set Fixpoints sides", 1234},
          {"Delete last Fixpoint", 1202}, {"Delete Fixpoint with mouse", 1222}, {"Add Fixpoints on line", 1223},
          {"", 0}, {"Connect points mode", 1239}, {"Delete last connection", 1242}, {"New water level", 1243}}},
        {"Move", {{"Left\tLeft", 1130}, {"Right\tRight", 1131}, {"Up\tUp", 1132}, {"Down\tDown", 1133}}},
        {"Scale",
         {{"Enlarge\tPgUp", 1100}, {"Shrink\tPgDn", 1101}, {"", 0}, {"Geodata squares enlarge", 1230},
          {"Geodata squares shrink", 1231}, {"Enlarge geopoint contrast", 1232}, {"Shrink geopoint contrast", 1233},
          {"Scale geodata point colours", 1236}, {"Change colour max/min", 1237}}},
        {"Generate",
         {{"Sides", 1203}, {"", 0}, {"Elliptic", 1204}, {"Transfinite I", 1205}, {"Transfinite J", 1206}, {"", 0},
          {"Bed interpolation", 1207}, {"", 0}, {"3D grid", 1210}}},
    };
    GridEditorFrame* editor = openEditor();
    wxMenuBar* bar = editor->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    // Asserted because the loop below uses the same index for the table and the menu bar; the item
    // count is asserted for the same reason.
    ASSERT_EQ(bar->GetMenuCount(), std::size(menus));
    for (size_t m = 0; m < std::size(menus); ++m) {
        SCOPED_TRACE(menus[m].title);
        EXPECT_EQ(bar->GetMenuLabel(m), menus[m].title);
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        ASSERT_EQ(items.size(), menus[m].items.size());
        size_t k = 0;
        for (const wxMenuItem* item : items) {
            const auto& [label, id] = menus[m].items[k++];
            if (id == 0) {
                EXPECT_TRUE(item->IsSeparator());
                continue;
            }
            EXPECT_EQ(item->GetId(), id);
            // GTK takes no unmodified arrow key as a menu accelerator: the
            // frame takes those keys itself, the label keeps its text.
            const wxString text(label);
            // Labels such as Upstream right corner start with Up and come this way too. They have
            // no tab, and BeforeFirst then returns the whole text, so they are still compared in
            // full.
            if (text.StartsWith("Left") || text.StartsWith("Right") || text.StartsWith("Up") || text.StartsWith("Down"))
                EXPECT_EQ(item->GetItemLabelText(), text.BeforeFirst('\t'));
            else
                EXPECT_EQ(item->GetItemLabel(), label);
            EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
            EXPECT_TRUE(item->GetHelp().empty());
        }
    }
    const std::pair<int, int> keys[] = {{GE_ENLARGE, WXK_PAGEUP}, {GE_SHRINK, WXK_PAGEDOWN}};
    for (const auto& [id, key] : keys) {
        // GetAccel returns a new object that the caller owns, hence the delete at the end of the
        // pass.
        wxAcceleratorEntry* accel = bar->FindItem(id)->GetAccel();
        ASSERT_NE(accel, nullptr) << id;
        EXPECT_EQ(accel->GetKeyCode(), key);
        EXPECT_EQ(accel->GetFlags(), wxACCEL_NORMAL);
        delete accel;
    }
}

TEST_F(GridEditorWindowTest, ZoomKeepsTheCentreAndPanMovesThirtyPixels) {
    planWithBlockOne();
    GridEditorFrame* editor = openEditor();
    // The offsets below are worked out for this size, so any other size stops the test here.
    ASSERT_EQ(editor->WindowWidth, 600);
    ASSERT_EQ(editor->WindowHeight, 500);
    // Zooming by 1.2 keeps the window centre (300,250) in place. OffsetX goes from 20 to 300 - 280
    // x 1.2 = -36. OffsetY counts from the foot of the window and goes from 50 to 250 - 200 x 1.2
    // = 10.
    menu(editor, GE_ENLARGE);
    EXPECT_DOUBLE_EQ(editor->ViewZoom, 1.2);
    EXPECT_EQ(editor->OffsetX, -36);
    EXPECT_EQ(editor->OffsetY, 10);
    // Shrinking multiplies by 0.8, so it does not undo an enlargement: 1.2 x 0.8 = 0.96. The
    // offsets follow from the present ones: 300 - 336 x 0.8 = 31.2, cut to 31, and 250 - 240 x 0.8
    // = 58.
    menu(editor, GE_SHRINK);
    EXPECT_DOUBLE_EQ(editor->ViewZoom, 0.96);
    EXPECT_EQ(editor->OffsetX, 31);
    EXPECT_EQ(editor->OffsetY, 58);

    // Grid point (1,1) of block 1 as drawn, before and after each move.
    auto corner = [&] {
        return wxPoint(int(editorWindowX(*editor, Xgrid[1][1])), int(editorWindowY(*editor, Ygrid[1][1])));
    };
    const struct {
        int id;
        wxPoint move;
    } moves[] = {{GE_LEFT, {-30, 0}}, {GE_RIGHT, {30, 0}}, {GE_UP, {0, -30}}, {GE_DOWN, {0, 30}}};
    // Window y grows downwards, so moving up is -30. Each command must redraw exactly once.
    for (const auto& m : moves) {
        const wxPoint before = corner();
        const long redraws = editor->redrawCount();
        menu(editor, m.id);
        EXPECT_EQ(corner() - before, m.move) << m.id;
        EXPECT_EQ(editor->redrawCount(), redraws + 1);
    }
    // The arrow keys, which GTK refuses as menu accelerators.
    const std::pair<int, wxPoint> keys[] = {
        {WXK_LEFT, {-30, 0}}, {WXK_RIGHT, {30, 0}}, {WXK_UP, {0, -30}}, {WXK_DOWN, {0, 30}}};
    for (const auto& [key, move] : keys) {
        const wxPoint before = corner();
        // The frame gets the arrow keys as character hook events. The test sends the event
        // directly, so it depends neither on the keyboard focus nor on the menu.
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key;
        press.SetEventObject(editor);
        editor->GetEventHandler()->ProcessEvent(press);
        EXPECT_EQ(corner() - before, move) << key;
    }
}

TEST_F(GridEditorWindowTest, ViewCommandsChangeTheirMember) {
    GridEditorFrame* editor = openEditor();
    menu(editor, GE_SHOW_10TH_NUMBERS);
    EXPECT_EQ(editor->GridNumberStep, 10);
    // The command for all numbers is a switch: with numbers shown at any step, here 10, it turns
    // them off, and from off it goes to step 1. The command for every 100th sets its step
    // directly.
    menu(editor, GE_SHOW_ALL_NUMBERS);
    EXPECT_EQ(editor->GridNumberStep, 0) << "numbers off";
    menu(editor, GE_SHOW_ALL_NUMBERS);
    EXPECT_EQ(editor->GridNumberStep, 1);
    menu(editor, GE_SHOW_100TH_NUMBERS);
    EXPECT_EQ(editor->GridNumberStep, 100);
    menu(editor, GE_VIEW_CELLS);
    EXPECT_EQ(editor->OutlineMode, 0);
    menu(editor, GE_LINE_THICKNESS);
    EXPECT_EQ(editor->LineThickness, 2);
    // Thirteen presses go past both ends of the range, which shows that the density stops at 11
    // and at 0.
    for (int k = 0; k < 13; ++k) menu(editor, GE_MORE_POINTS);
    EXPECT_EQ(editor->GeodataDensity, 11);
    for (int k = 0; k < 13; ++k) menu(editor, GE_LESS_POINTS);
    EXPECT_EQ(editor->GeodataDensity, 0);
    // However often the squares are shrunk, they keep a size of at least 1 pixel.
    menu(editor, GE_SQUARES_SHRINK);
    menu(editor, GE_SQUARES_SHRINK);
    EXPECT_EQ(editor->GeodataSquareSize, 1);
    // More contrast means a smaller factor: it narrows the range of levels over which the colours
    // run, so the same difference in level gives a larger difference in colour.
    menu(editor, GE_CONTRAST_ENLARGE);
    EXPECT_DOUBLE_EQ(editor->GeodataContrast, 0.8);
    // The command steps through the three colour modes and returns to 0 after 2.
    for (int expected : {1, 2, 0}) {
        menu(editor, GE_COLOUR_MODE);
        EXPECT_EQ(editor->GeodataColourMode, expected);
    }
    menu(editor, GE_SHOW_GEODATA);
    EXPECT_EQ(editor->ShowGeodata, 1);
    menu(editor, GE_HIDE_GEODATA);
    EXPECT_EQ(editor->ShowGeodata, 0);
}

TEST_F(GridEditorWindowTest, PictureReachesTheBackingBitmapAtItsOuterPosition) {
    planWithBlockOne();
    GridEditorFrame* editor = openEditor();
    // The offset between the frame's outer corner and its drawing area depends on the title bar
    // and borders, so the test waits until the frame is on the screen and then draws again before
    // it measures.
    ASSERT_TRUE(pumpUntil([&] { return editor->IsShownOnScreen(); }));
    editor->DrawGridEditor();
    // Positions in the picture count from the outer corner of the frame, while the bitmap holds
    // the area inside the borders. The offset is subtracted to get from one to the other.
    const wxPoint origin = frameOriginOffset(*editor);
    const wxImage img = editor->backing().bitmap().ConvertToImage();
    // Darkest pixel within 1 px of an outer position (anti-aliasing).
    auto darkest = [&](int x, int y) {
        int best = 255;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const int cx = x - origin.x + dx, cy = y - origin.y + dy;
                if (cx < 0 || cy < 0 || cx >= img.GetWidth() || cy >= img.GetHeight()) continue;
                best = std::min(best, (img.GetRed(cx, cy) + img.GetGreen(cx, cy) + img.GetBlue(cx, cy)) / 3);
            }
        return best;
    };
    // South side y = 450 from x 20 to 500, west side x = 20; inside stays white.
    EXPECT_LT(darkest(260, 450), 100);
    EXPECT_LT(darkest(20, 300), 100);
    // Column i = 3 lies at x = 260, so this spot is white only while the editor shows outlines.
    // With every grid line drawn it would be dark.
    EXPECT_GT(darkest(260, 300), 200);
    EXPECT_GT(darkest(260, 440), 200);
}

TEST_F(GridEditorWindowTest, CloseRequestClearsTheEditorForTheInputFrames) {
    GridEditorFrame* editor = openEditor();
    // The box is opened while the editor exists and used after it has gone. Its OK must still
    // store the limits and close, with no editor to redraw.
    gridScaleBox* box = openGridScaleBox();
    editor->Close();
    EXPECT_EQ(GridEditorWindow, nullptr);
    ASSERT_TRUE(pumpUntil([] { return openFrames<GridEditorFrame>().empty(); }));
    box->MaxLevel->SetValue("5");
    send(box, wxEVT_BUTTON, gridScaleBox::ID_BUTTON1);
    EXPECT_EQ(GeodataScaleMode, 1);
    EXPECT_EQ(GeodataScaleMax, 5.0);
    EXPECT_TRUE(pumpUntil([&] { return closed(box); }));
}

// Controls of an input frame in creation order: kind, window name, text, position.
struct ControlDef {
    char kind;  // 'L' label, 'F' field, 'B' button
    const char* name;
    const char* text;
    int x, y;
};

// A label stands in its row at or left of its place, shows its whole text at
// the font in use and ends before any control beside it.
void expectLabelClear(const wxWindow* box, const wxWindow* label, wxPoint at) {
    // The label may begin to the left of its nominal place, which gives a wide font more room
    // before the field; its height in the frame must be exact.
    const wxRect r = label->GetRect();
    EXPECT_EQ(r.y, at.y);
    EXPECT_LE(r.x, at.x);
    EXPECT_GE(r.width, label->GetBestSize().x) << "the text is cut";
    for (const wxWindow* c : box->GetChildren()) {
        if (c == label || dynamic_cast<const wxStaticText*>(c)) continue;
        const wxRect o = c->GetRect();
        // Two controls share a row if their vertical ranges overlap. Only those that begin to the
        // right of the label can be run into, so the others are passed over.
        const bool row = r.y < o.y + o.height && o.y < r.y + r.height;
        if (row && o.x > r.x) {
            EXPECT_LE(r.x + r.width, o.x) << "runs under " << c->GetName();
        }
    }
}

// Compares a frame and its controls with a list. The children are matched by creation order and
// not looked up by name, as the coordinate box uses some names twice.
void expectLayout(wxFrame* box, const char* title, const char* name, wxSize client, const std::vector<ControlDef>& want) {
    SCOPED_TRACE(name);
    EXPECT_EQ(box->GetTitle(), title);
    EXPECT_EQ(box->GetName(), name);
    EXPECT_EQ(box->GetClientSize(), client);
    // The input frames have no parent, so they do not go away together with the editor.
    EXPECT_EQ(box->GetParent(), nullptr);
    EXPECT_NE(box->GetWindowStyleFlag() & wxCLOSE_BOX, 0);
    const wxWindowList& children = box->GetChildren();
    // Asserted, as the loop would read past the end of the list if there were more controls than
    // entries.
    ASSERT_EQ(children.size(), want.size());
    size_t k = 0;
    for (const wxWindow* w : children) {
        const ControlDef& d = want[k++];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(w->GetName(), d.name);
        if (d.kind == 'L')
            expectLabelClear(box, w, wxPoint(d.x, d.y));
        else
            EXPECT_EQ(w->GetPosition(), wxPoint(d.x, d.y));
        if (d.kind == 'F') {
            // The type is asserted before the static_cast below, which does not check it.
            ASSERT_NE(dynamic_cast<const wxTextCtrl*>(w), nullptr);
            EXPECT_EQ(static_cast<const wxTextCtrl*>(w)->GetValue(), d.text);
        } else {
            EXPECT_EQ(w->GetLabel(), d.text);
            if (d.kind == 'B')
                EXPECT_NE(dynamic_cast<const wxButton*>(w), nullptr);
            else
                EXPECT_NE(dynamic_cast<const wxStaticText*>(w), nullptr);
        }
    }
}

TEST_F(GridEditorWindowTest, InputFrameLayouts) {
    // These values are set before the frames open and must appear in their fields, without
    // trailing zeros: 101.5 as the water level, 12 and -3 as limits. No point is picked, so the
    // fields of the coordinate box are empty.
    Wreal(1, 3) = 101.5;
    GeodataLevel = 7.25;
    GeodataScaleMax = 12;
    GeodataScaleMin = -3;
    expectLayout(openGridBox(), "Give grid size (2D)", "Give grid size (2D)", {307, 267},
                 {{'L', "ID_STATICTEXT4", "Give integers for initial grid size", 46, 32},
                  {'L', "ID_STATICTEXT1", "No. Cross-sections", 55, 72},
                  {'F', "ID_TEXTCTRL1", "9", 168, 72},
                  {'L', "ID_STATICTEXT2", "No. points in Cs", 55, 112},
                  {'F', "ID_TEXTCTRL2", "6", 168, 112},
                  {'L', "ID_STATICTEXT3", "Waterlevel", 55, 160},
                  {'F', "ID_TEXTCTRL3", "101.5", 168, 160},
                  {'B', "ID_BUTTON1", "OK", 40, 208},
                  {'B', "ID_BUTTON2", "Cancel", 184, 208}});
    expectLayout(openGeodataBox(), "Give level in meters", "Give geodatas", {307, 267},
                 {{'L', "ID_STATICTEXT1", "vertical level", 72, 72},
                  {'F', "ID_TEXTCTRL1", "7.25", 168, 72},
                  {'B', "ID_BUTTON1", "OK", 40, 208},
                  {'B', "ID_BUTTON2", "Cancel", 184, 208}});
    expectLayout(openGridScaleBox(), "Give grid size (2D)", "Give max and min levels", {307, 267},
                 {{'L', "ID_STATICTEXT4", "Give max and min levels for scaling", 46, 32},
                  {'L', "ID_STATICTEXT1", "Max level", 55, 72},
                  {'F', "ID_TEXTCTRL1", "12", 168, 72},
                  {'L', "ID_STATICTEXT2", "Min level", 55, 112},
                  {'F', "ID_TEXTCTRL2", "-3", 168, 112},
                  {'B', "ID_BUTTON1", "OK", 40, 208},
                  {'B', "ID_BUTTON2", "Cancel", 184, 208}});
    expectLayout(openCoordinateBox(), "Give coordinates in meters", "Give coordinates", {307, 400},
                 {{'L', "ID_STATICTEXT2", "cross-section", 72, 70},
                  {'F', "ID_TEXTCTRL5", "", 168, 70},
                  {'L', "ID_STATICTEXT3", "lateral line", 72, 110},
                  {'F', "ID_TEXTCTRL6", "", 168, 110},
                  {'L', "ID_STATICTEXT1", "x-coordinate", 72, 150},
                  {'F', "ID_TEXTCTRL1", "", 168, 150},
                  {'L', "ID_STATICTEXT2", "y-coordinate", 72, 190},
                  {'F', "ID_TEXTCTRL2", "", 168, 190},
                  {'L', "ID_STATICTEXT3", "z_waterlevel", 72, 230},
                  {'F', "ID_TEXTCTRL3", "", 168, 230},
                  {'L', "ID_STATICTEXT1", "z_bed", 72, 270},
                  {'F', "ID_TEXTCTRL4", "", 168, 270},
                  {'B', "ID_BUTTON3", "Get", 20, 330},
                  {'B', "ID_BUTTON1", "OK", 120, 330},
                  {'B', "ID_BUTTON2", "Cancel", 220, 330}});
}

TEST_F(GridEditorWindowTest, EditorCommandsOpenInputFrames) {
    GridEditorFrame* editor = openEditor();
    // There is no block yet, so the record of the last block is record 0. Its flag is cleared
    // first so that the command's change can be seen.
    BlockTable[0].flagC = 0;
    menu(editor, GE_NEW_SIZE);
    EXPECT_EQ(openFrames<gridBox>().size(), 1u);
    EXPECT_EQ(editor->NewBlockPending, 1);
    EXPECT_EQ(editor->NewBlockNested, 0);
    EXPECT_EQ(BlockTable[0].flagC, 1) << "the record of the last block so far";
    menu(editor, GE_ADD_NESTED);
    // Each command opens a box of its own, so the one from the first command is still there and
    // the count is two.
    EXPECT_EQ(openFrames<gridBox>().size(), 2u);
    EXPECT_EQ(editor->NewBlockNested, 1);
    menu(editor, GE_NEW_WATER_LEVEL);
    EXPECT_EQ(editor->NewLevelPending, 1);
    menu(editor, GE_ADD_GEODATA);
    // A new water level and a geodata level are asked for with the same kind of box, so the two
    // commands leave two of them open.
    EXPECT_EQ(openFrames<geodataBox>().size(), 2u);
    menu(editor, GE_COORDINATES);
    EXPECT_EQ(openFrames<coordinateBox>().size(), 1u);
    menu(editor, GE_SCALE_COLOURS);
    EXPECT_EQ(openFrames<gridScaleBox>().size(), 1u);
}

TEST_F(GridEditorWindowTest, GeodataAndScaleBoxes) {
    geodataBox* level = openGeodataBox();
    // Text after the number is accepted, so a level may be typed with its unit. The box does not
    // know which command asked for it and stores the level in both variables; it also works with
    // no editor open.
    level->Level->SetValue("101.5 m");
    send(level, wxEVT_BUTTON, geodataBox::ID_BUTTON1);
    EXPECT_EQ(GeodataLevel, 101.5);
    EXPECT_EQ(NewWaterLevel, 101.5);
    EXPECT_EQ(AddGeodataMode, 1);
    EXPECT_TRUE(pumpUntil([&] { return closed(level); }));

    GridEditorFrame* editor = openEditor();
    gridScaleBox* scale = openGridScaleBox();
    scale->MaxLevel->SetValue("12.7");
    scale->MinLevel->SetValue("-3.9");
    // The count is taken just before OK, to show that the new limits redraw the open editor once.
    const long redraws = editor->redrawCount();
    send(scale, wxEVT_BUTTON, gridScaleBox::ID_BUTTON1);
    EXPECT_EQ(GeodataScaleMax, 12.7);
    EXPECT_EQ(GeodataScaleMin, -3.9);
    EXPECT_EQ(GeodataScaleMode, 1);
    EXPECT_EQ(editor->redrawCount(), redraws + 1);

    // A bed whose levels differ by decimetres keeps its limits.
    gridScaleBox* fine = openGridScaleBox();
    fine->MaxLevel->SetValue("0.2");
    fine->MinLevel->SetValue("0.1");
    send(fine, wxEVT_BUTTON, gridScaleBox::ID_BUTTON1);
    EXPECT_EQ(GeodataScaleMax, 0.2);
    EXPECT_EQ(GeodataScaleMin, 0.1);

    // A field that holds no number is refused in a box; both limits stay.
    gridScaleBox* keep = openGridScaleBox();
    keep->MaxLevel->SetValue("abc");
    // The minimum is a good number, but the bad maximum refuses both: the fields are read and
    // checked before either limit is stored.
    keep->MinLevel->SetValue("-7");
    const std::size_t boxes = dialogs_.messages.size();
    send(keep, wxEVT_BUTTON, gridScaleBox::ID_BUTTON1);
    EXPECT_EQ(GeodataScaleMax, 0.2);
    EXPECT_EQ(GeodataScaleMin, 0.1);
    ASSERT_EQ(dialogs_.messages.size(), boxes + 1);
    // The message names the frame by its title, then the field by its label, then the text that
    // was typed.
    EXPECT_EQ(dialogs_.messages.back(), "Give grid size (2D), field Max level: the value \"abc\" is not a number");
    EXPECT_FALSE(closed(keep));
    send(keep, wxEVT_BUTTON, gridScaleBox::ID_BUTTON2);

    gridScaleBox* cancel = openGridScaleBox();
    // Cancel in this box does more than close it: it sets the scale back to automatic, mode 0.
    send(cancel, wxEVT_BUTTON, gridScaleBox::ID_BUTTON2);
    EXPECT_EQ(GeodataScaleMode, 0);
    EXPECT_TRUE(pumpUntil([&] { return closed(cancel) && closed(scale) && closed(fine) && closed(keep); }));
}

TEST_F(GridEditorWindowTest, CoordinateBoxShowsGetsAndSetsAPoint) {
    planWithBlockOne();
    // Level 1 is the bed and level nk the water surface; the box shows them as Bed and Top.
    zval[3][2][1] = -1.5;
    zval[3][2][nk] = 4.25;
    // The box takes the picked point when it opens and fills its fields from the arrays.
    PickedI = 3;
    PickedJ = 2;
    coordinateBox* box = openCoordinateBox();
    EXPECT_EQ(box->I->GetValue(), "3");
    EXPECT_EQ(box->J->GetValue(), "2");
    EXPECT_EQ(box->X->GetValue(), "30");
    EXPECT_EQ(box->Y->GetValue(), "20");
    EXPECT_EQ(box->Top->GetValue(), "4.25");
    EXPECT_EQ(box->Bed->GetValue(), "-1.5");

    box->I->SetValue("4");
    box->J->SetValue("3");
    // Get reads the point named in the first two fields and writes its values with six decimals,
    // unlike the short form the box opens with.
    send(box, wxEVT_BUTTON, coordinateBox::ID_BUTTON3);
    EXPECT_EQ(box->X->GetValue(), "40.000000");
    EXPECT_EQ(box->Y->GetValue(), "30.000000");
    // For an index outside the grid points Get leaves the fields as they are.
    box->I->SetValue("0");
    send(box, wxEVT_BUTTON, coordinateBox::ID_BUTTON3);
    EXPECT_EQ(box->X->GetValue(), "40.000000") << "no point 0";

    // OK on an outline point of block 1 writes it and makes it a fixpoint.
    GridEditorFrame* editor = openEditor();
    const long redraws = editor->redrawCount();
    box->I->SetValue("5");
    box->J->SetValue("2");
    box->X->SetValue("51.5");
    box->Y->SetValue("abc");
    box->Top->SetValue("3");
    box->Bed->SetValue("-2");
    // A field that holds no number is refused in a box: nothing of the point
    // changes and the box stays open.
    const double bedBefore = zval[5][2][1];
    send(box, wxEVT_BUTTON, coordinateBox::ID_BUTTON1);
    EXPECT_EQ(Xgrid[5][2], 50.0);
    EXPECT_EQ(zval[5][2][1], bedBefore);
    EXPECT_EQ(W6Count, 0);
    ASSERT_FALSE(dialogs_.messages.empty());
    EXPECT_EQ(dialogs_.messages.back(),
              "Give coordinates in meters, field y-coordinate: the value \"abc\" is not a number");
    EXPECT_FALSE(closed(box));
    box->Y->SetValue("20");
    send(box, wxEVT_BUTTON, coordinateBox::ID_BUTTON1);
    EXPECT_EQ(Xgrid[5][2], 51.5);
    EXPECT_EQ(Ygrid[5][2], 20.0);
    EXPECT_EQ(zval[5][2][nk], 3.0);
    EXPECT_EQ(zval[5][2][1], -2.0);
    ASSERT_EQ(W6Count, 1);
    EXPECT_EQ(FixpointI[1], 5);
    EXPECT_EQ(FixpointJ[1], 2);
    // Two OK clicks have been sent but one redraw is expected, so the refused click must not
    // redraw.
    EXPECT_EQ(editor->redrawCount(), redraws + 1);
    EXPECT_TRUE(pumpUntil([&] { return closed(box); }));

    // The same point again, an interior point moved where it folds its
    // cells, and points no block holds (every field given: an empty one is
    // refused): each refused in a box, nothing of the point changed.
    const struct {
        const char *i, *j;
        int count;
    } cases[] = {{"5", "2", 1}, {"3", "2", 1}, {"14", "2", 1}, {"2", "0", 1}, {"2", "12", 1}};
    // In a plan of 12 x 10 the arrays reach index 13 and 11, so 14 and 12 lie beyond them, and j =
    // 0 is inside the arrays but outside the block. A refused box stays open; TearDown removes
    // these.
    for (const auto& k : cases) {
        coordinateBox* b = openCoordinateBox();
        b->I->SetValue(k.i);
        b->J->SetValue(k.j);
        b->X->SetValue("-999");
        b->Y->SetValue("20");
        b->Top->SetValue("3");
        b->Bed->SetValue("-2");
        send(b, wxEVT_BUTTON, coordinateBox::ID_BUTTON1);
        EXPECT_EQ(W6Count, k.count) << k.i << "," << k.j;
    }
    // Goes over the border rows as well, to catch a write through a bad index. Point (5,2) is left
    // out because the accepted OK moved it to 51.5, and (3,2) is checked by itself below.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            if ((i == 3 || i == 5) && j == 2) continue;
            EXPECT_EQ(Xgrid[i][j], 10.0 * i) << i << "," << j;
        }
    EXPECT_EQ(Xgrid[3][2], 30.0) << "a move that folds its cells is refused";
}

TEST_F(GridEditorWindowTest, GridBoxMakesBlocksOverTheGeodata) {
    // Twenty lines across leave room for two blocks beside each other in j.
    allocatePlan(12, 20);
    Wreal(1, 3) = 3.0;
    // The block is laid over the rectangle around these points, x 100..160 and y 20..90, and its
    // bed starts at their lowest level, -4.5.
    setGeodata({100.0, 160.0, 130.0}, {50.0, 20.0, 90.0}, {-2.0, -4.5, -1.0});
    GridEditorFrame* editor = openEditor();
    gridBox* box = openGridBox();
    box->WaterLevel->SetValue("2.5");
    const long redraws = editor->redrawCount();
    send(box, wxEVT_BUTTON, gridBox::ID_BUTTON1);
    // OK starts a computation and returns, so the test waits until it has ended and the editor has
    // drawn the result.
    ASSERT_TRUE(pumpUntil([&] { return !computationActive() && editor->redrawCount() > redraws; }));
    EXPECT_TRUE(pumpUntil([&] { return closed(box); }));
    ASSERT_EQ(NoBlocks, 1);
    const BlockRecord& b = BlockTable[1];
    // The box's default of 9 cross-sections with 6 points gives grid points 1..9 and 1..6. A block
    // record counts cells, which start one higher, so it holds 2..9 and 2..6.
    EXPECT_EQ(b.istart, 2);
    EXPECT_EQ(b.iend, 9);
    EXPECT_EQ(b.jstart, 2);
    EXPECT_EQ(b.jend, 6);
    EXPECT_EQ(b.levels, nk);
    EXPECT_EQ(b.interpolate, 1);
    EXPECT_EQ(b.flagA, 1);
    EXPECT_EQ(b.flagB, 0);
    EXPECT_EQ(b.flagC, 1);
    EXPECT_EQ(b.height, 0.0);
    EXPECT_EQ(b.waterlevel, 2.5);
    EXPECT_EQ(BlockID, 1);
    // The typed level also replaces the stored water level, which was 3.0.
    EXPECT_EQ(Wreal(1, 3), 2.5);
    EXPECT_EQ(GridWaterLevel, 2.5);
    const struct {
        int i, j;
        double x, y;
    } corners[] = {{1, 1, 100, 20}, {9, 1, 160, 20}, {9, 6, 160, 90}, {1, 6, 100, 90}};
    for (const auto& c : corners) {
        EXPECT_EQ(Xgrid[c.i][c.j], c.x) << c.i << "," << c.j;
        EXPECT_EQ(Ygrid[c.i][c.j], c.y);
        EXPECT_EQ(zval[c.i][c.j][1], -4.5);
    }
    // Filled between the corners: evenly spaced along the sides and across.
    EXPECT_NEAR(Xgrid[5][1], 130.0, 1e-9);
    EXPECT_NEAR(Ygrid[5][4], 62.0, 1e-9);
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 6; ++j) {
            EXPECT_EQ(zval[i][j][nk], 2.5);
            // The layer above the surface gets the level too, so the arrays must reach nk + 1.
            EXPECT_EQ(zval[i][j][nk + 1], 2.5);
        }

    gridBox* second = openGridBox();
    send(second, wxEVT_BUTTON, gridBox::ID_BUTTON1);
    ASSERT_TRUE(pumpUntil([&] { return !computationActive() && NoBlocks == 2; }));
    // The second block has grid points j = 9..14. The first ends at 6, so two lines, 7 and 8, stay
    // free between them.
    EXPECT_EQ(BlockTable[2].jstart, 10);
    EXPECT_EQ(BlockTable[2].jend, 14);
    EXPECT_EQ(BlockID, 2);
    EXPECT_TRUE(dialogs_.messages.empty());
}

// An input the grid box must refuse, with the number of blocks already in the table, the size of
// the plan in i and the exact message expected.
struct RefusalCase {
    const char* name;
    const char *sections, *points;
    int blocks;
    int lines;  // ni
    const char* message;
};

class GridBoxRefusal : public GridEditorWindowTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(GridBoxRefusal, NothingChangesAndTheFrameStaysOpen) {
    const RefusalCase& k = GetParam();
    allocatePlan(k.lines, 20);
    for (int b = 1; b <= k.blocks; ++b) setBlock(b, 2, 3, 2, 3);
    Wreal(1, 3) = 1.0;
    // Keeps the record that the next block would fill. With the table full there is no such
    // record, so the last one is taken and the index stays inside the table.
    const BlockRecord before = BlockTable[k.blocks + 1 <= MaxBlocks ? k.blocks + 1 : MaxBlocks];
    gridBox* box = openGridBox();
    box->CrossSections->SetValue(k.sections);
    box->Points->SetValue(k.points);
    box->WaterLevel->SetValue("9");
    send(box, wxEVT_BUTTON, gridBox::ID_BUTTON1);
    // Handles the events already waiting, so that a close the refusal had queued by mistake would
    // show in the checks below.
    pumpOnce();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], k.message);
    EXPECT_EQ(NoBlocks, k.blocks);
    EXPECT_EQ(std::memcmp(&before, &BlockTable[k.blocks + 1 <= MaxBlocks ? k.blocks + 1 : MaxBlocks], sizeof before), 0);
    EXPECT_EQ(Wreal(1, 3), 1.0);
    EXPECT_FALSE(computationActive());
    EXPECT_FALSE(closed(box));
}

// The plan must be two larger than the number of points in each direction: 9 sections and 6 points
// need 11 by 8. A plan with ni = 10 is therefore one short, while 12 is enough. Both counts must
// be at least 2, as one line of points makes no cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridBoxRefusal,
    ::testing::Values(
        RefusalCase{"OneSection", "1", "6", 0, 12, "Error: No. Cross-sections and No. points in Cs must be at least 2"},
        RefusalCase{"NoPoints", "9", "0", 0, 12, "Error: No. Cross-sections and No. points in Cs must be at least 2"},
        RefusalCase{"NotANumber", "abc", "6", 0, 12,
                    "Give grid size (2D), field No. Cross-sections: the value \"abc\" is not a number"},
        RefusalCase{"DecimalComma", "9", "6,5", 0, 12,
                    "Give grid size (2D), field No. points in Cs: the value \"6,5\" is not a number (a decimal comma: "
                    "numbers take a decimal point, 6.5)"},
        RefusalCase{"FullTable", "9", "6", 99, 12, "Error: the block table is full (99 blocks)"},
        RefusalCase{"TooSmallG1", "9", "6", 0, 10,
                    "Error in allocation of array sizes. Increase 2D grid size on the G 1 data set to at least 11 8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridEditorWindowTest, SizeRefusalIsLogged) {
    allocatePlan(10, 20);
    gridBox* box = openGridBox();
    send(box, wxEVT_BUTTON, gridBox::ID_BUTTON1);
    // A refusal's line, with the clock time as every line a window writes.
    const std::string line = "Error in allocation of array sizes. Increase 2D grid size on the G 1 data set to at "
                             "least 11 8\n";
    const std::size_t at = log().find(line);
    ASSERT_NE(at, std::string::npos) << log();
    // Steps back to the start of the logged line. If it is the first line, rfind finds no line
    // break and returns npos, and adding 1 wraps round to 0, the start of the log.
    EXPECT_EQ(log().compare(log().rfind('\n', at) + 1, 8, "Window: "), 0) << log();
}

TEST_F(GridEditorWindowTest, GridBoxAndCompletionWaitWhileAComputationRuns) {
    allocatePlan(12, 20);
    setBlock(1, 2, 5, 2, 4);
    GridEditorFrame* editor = openEditor();
    // The test takes the computation guard itself, which to the editor and the box looks like
    // another computation at work. It has to give it back before TearDown, which waits for the
    // guard to be free.
    ASSERT_TRUE(tryBeginComputation());
    gridBox* box = openGridBox();
    send(box, wxEVT_BUTTON, gridBox::ID_BUTTON1);
    EXPECT_TRUE(StatusText.equals("Another computation is running "));
    EXPECT_EQ(NoBlocks, 1);
    EXPECT_FALSE(closed(box));

    // Four corners placed: the completion waits and stays pending.
    editor->NewBlockPending = 1;
    // The completion of a block starts from a draw, once a new block is pending and all four
    // corners are placed. With the guard taken, the draw must leave both conditions standing so
    // that a later one can try again.
    for (int k = 1; k <= 4; ++k) editor->CornerPlaced[k] = 1;
    GridWaterLevel = 6.5;
    editor->DrawGridEditor();
    EXPECT_EQ(editor->NewBlockPending, 1);
    EXPECT_EQ(zval[1][1][nk], 0.0);
    endComputation();

    // With the guard free, the same call starts the completion. It clears the pending flag and the
    // corners at once, before the computation has ended, so another draw does not start it twice.
    editor->DrawGridEditor();
    EXPECT_EQ(editor->NewBlockPending, 0);
    EXPECT_EQ(editor->CornerPlaced[1], 0);
    // When the computation is done, the view and the current block are set to the block just
    // completed. These are set last of what is waited for here, and the levels are read after
    // them.
    ASSERT_TRUE(pumpUntil([&] { return !computationActive() && editor->ViewBlockID == 1 && BlockID == 1; }))
        << computationActive() << " " << editor->ViewBlockID << " " << BlockID << " " << StatusText.get();
    EXPECT_EQ(zval[1][1][nk], 6.5);
    EXPECT_EQ(zval[5][4][nk + 1], 6.5);
    EXPECT_EQ(BlockTable[1].waterlevel, 6.5);
}

// Corners placed out of their order make a block that folds: the completion
// is taken back (the block's points as they were, the corners to be placed
// again) and the editor says how many cells and where.
TEST_F(GridEditorWindowTest, ACompletionThatFoldsIsTakenBack) {
    allocatePlan(12, 20);
    setBlock(1, 2, 5, 2, 4);
    GridEditorFrame* editor = openEditor();
    // Corner 3 (downstream left, (5,4)) and corner 4 (downstream right,
    // (5,1)) placed at each other's places.
    Xgrid[5][4] = 50.0;
    Ygrid[5][4] = 10.0;
    Xgrid[5][1] = 50.0;
    Ygrid[5][1] = 40.0;
    // Packs both coordinates of a point into one number. The x values stay far below 1000, so a
    // change in either coordinate changes the sum.
    std::vector<double> before;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) before.push_back(Xgrid[i][j] + 1000 * Ygrid[i][j]);
    editor->NewBlockPending = 1;
    for (int k = 1; k <= 4; ++k) editor->CornerPlaced[k] = 1;
    editor->DrawGridEditor();
    // The draw cleared the pending flag when it started the completion, so finding it set again
    // means that the result was taken back.
    ASSERT_TRUE(pumpUntil([&] { return !computationActive() && editor->NewBlockPending == 1; }))
        << editor->notice();
    EXPECT_NE(editor->notice().find("Grid editor: the block made from its four corners not applied to block 1: it "
                                    "would fold "),
              std::string::npos)
        << editor->notice();
    EXPECT_NE(editor->notice().find("place the four corners again"), std::string::npos) << editor->notice();
    // The places of the folded cells are kept for the picture as well as named in the notice.
    EXPECT_FALSE(editor->FoldMarks.empty());
    std::vector<double> after;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) after.push_back(Xgrid[i][j] + 1000 * Ygrid[i][j]);
    EXPECT_EQ(after, before) << "the block's points as they were";
    // The corner flags stay cleared while the block is pending again, so the next draws do not
    // repeat the same completion until the corners have been placed anew.
    EXPECT_EQ(editor->CornerPlaced[3], 0);
}

// With no block in the table, the last block would be record 0, which is not a block. The
// completion must drop the request without starting a computation and leave that record as it was,
// byte for byte.
TEST_F(GridEditorWindowTest, CompletionWithoutABlockWritesNothing) {
    allocatePlan();
    GridEditorFrame* editor = openEditor();
    editor->NewBlockPending = 1;
    for (int k = 1; k <= 4; ++k) editor->CornerPlaced[k] = 1;
    const BlockRecord before = BlockTable[0];
    editor->DrawGridEditor();
    EXPECT_EQ(editor->NewBlockPending, 0);
    EXPECT_FALSE(computationActive());
    EXPECT_EQ(std::memcmp(&before, &BlockTable[0], sizeof before), 0);
}
}  // namespace

}  // namespace grid_editor_wx_test
}  // namespace
