// The main window in process: menu tree, frame, timer, backing store,
// start-up caption and the quit paths.
#include "gui/tests/wx_test_support.h"

#include "core/model/case_params.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "core/run/computation_guard.h"
#include "gui/common/canvas.h"
#include "gui/common/window_geometry.h"
#include "gui/main/app.h"
#include "gui/main/kobru_frame.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
namespace main_window_wx_test {

namespace {
// The panel reads these globals, and they outlive a single test, so both fixtures call this before
// and after each test to keep one test's title, iteration or residuals from showing up in the
// next. The loop by reference clears the whole residual array, index 0 included, although the
// tests fill only 1 to 6.
void resetPanelState() {
    std::memset(Title, 0, sizeof Title);
    StatusText.set("");
    ActivityText.set("");
    Iter = 0;
    stimet = 0;
    for (double& r : MaxResidual) r = 0;
}

// Gives each test a fresh shown frame and proves afterwards that neither a window nor the global
// timer is left over for the next test.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetPanelState();
        // Checked before the frame exists, so a leftover from an earlier test is reported here. A
        // failed ASSERT in SetUp skips the test body, but TearDown still runs, then with a null
        // frame.
        ASSERT_TRUE(allWindowsGone());
        ASSERT_EQ(MainTimer, nullptr);
        frame = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
        frame->SetBackgroundColour(wxColour(255, 255, 255));
        frame->Show(true);
    }
    void TearDown() override {
        // The pointer is null when SetUp stopped early or when the quit test has already closed
        // the window. Destroy on a top-level window only queues the deletion, so the event loop
        // must be pumped before the windows and the timer can be checked.
        if (frame) frame->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        EXPECT_EQ(MainTimer, nullptr) << "the timer goes with its owner";
        resetPanelState();
    }

    // Sends the menu event straight to the frame's handler. ProcessEvent returns only after the
    // handler has run, so a caller can check the effect on the next line without pumping events.
    void command(int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(e);
    }

    // The window is freed by wxWidgets through Destroy or Close, never by delete here. A test that
    // closes it must set this to null.
    KOBRUFrame* frame = nullptr;
};

// The label is the raw menu text, with the & of the mnemonic and, after a tab, the shortcut key.
struct ItemDef {
    const char* label;
    int id;
};
struct MenuDef {
    const char* title;
    std::vector<ItemDef> items;
};

// Order matters, since menus and items are compared by position. The ids are written as plain
// numbers, so a changed constant in the program shows up as a failure instead of being followed
// silently.
const MenuDef ExpectedMenus[] = {
    {"&File",
     {{"Save unstruc", 10016},
      {"Read unstruc", 10015},
      {"Save alldata", 10018},
      {"Read alldata", 10017},
      {"Save result", 10003},
      {"Read result", 10002},
      {"Save geodata", 10011},
      {"Read geodata", 10010},
      {"Save koordina", 10019},
      {"Save paraview3d", 10013},
      {"Save paraview2d", 10012},
      {"Filter velocities P 17", 10020},
      {"Read timei file", 10021},
      {"Convert STL to vegdata", 10022},
      {"Write OpenFOAM files", 10023},
      {"Write control.new file", 10014},
      {"&Quit", 10004}}},
    {"&Views",
     {{"Plan view vector/grid", 10310},
      {"Plan view contours", 10319},
      {"Plan view contours+vectors", 10320},
      {"Longitudinal profile", 10321},
      {"Cross-section profile", 10322},
      {"GridEditor", 10311},
      {"DischargeEditor", 10313}}},
    {"&Commands",
     {{"&Water flow computations", 10100},
      {"&Sediments", 10101},
      {"Water &quality", 10102},
      {"&Bed interpolations", 10103},
      {"S&top", 10104}}},
    {"&Pause",
     {{"&Go", 1144},
      {"Before SIMPLE-corrections", 1145},
      {"After SIMPLE-corrections", 1146},
      {"Before bedchange", 1150},
      {"After bedchange", 1151},
      {"Before grid regeneration", 1147},
      {"After grid interpolation", 1148},
      {"Before surface_tfs", 1152},
      {"After slideLocation", 1153},
      {"In surface location", 1154},
      {"After surface location", 1155}}},
    {"&Update window",
     {{"Update window\tu", 10221},
      {"&Update every 1 second", 10217},
      {"Update &every 10 seconds", 10218},
      {"Update every &100 seconds", 10219},
      {"Stop &automatic updates", 10220}}},
    {"&Help", {{"&About", 10005}}},
};

TEST_F(MainWindowTest, MenuTreeAndFrame) {
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    // An ASSERT, because the loop below uses one index for both the menu bar and the table and
    // must not run past either.
    ASSERT_EQ(bar->GetMenuCount(), std::size(ExpectedMenus));
    for (std::size_t m = 0; m < std::size(ExpectedMenus); ++m) {
        const MenuDef& def = ExpectedMenus[m];
        SCOPED_TRACE(def.title);
        EXPECT_EQ(bar->GetMenuLabel(m), def.title);
        const wxMenu* menu = bar->GetMenu(m);
        const wxMenuItemList& items = menu->GetMenuItems();
        // Equal sizes keep the index i, which advances with the item loop, inside def.items.
        ASSERT_EQ(items.size(), def.items.size());
        std::size_t i = 0;
        for (const wxMenuItem* item : items) {
            const ItemDef& want = def.items[i++];
            SCOPED_TRACE(want.label);
            EXPECT_EQ(item->GetId(), want.id);
            EXPECT_EQ(item->GetItemLabel(), want.label);
            // The Pause items show the armed pause by their check mark.
            EXPECT_EQ(item->GetKind(), std::string(def.title) == "&Pause" ? wxITEM_CHECK : wxITEM_NORMAL);
            EXPECT_TRUE(item->GetHelp().empty());
        }
    }
    // Every menu opens from the keyboard, each by a letter of its own; the
    // titles read as before.
    std::set<wxChar> mnemonics;
    // Collects the letter after each &, in upper case so that &u and &U would clash. insert
    // reports false in its second member for a letter already taken. "&File" has its & at 0, so
    // label[1] gives F; the six menus give F, V, C, P, U and H.
    for (std::size_t m = 0; m < bar->GetMenuCount(); ++m) {
        const wxString label = bar->GetMenuLabel(m);
        const int amp = label.Find('&');
        // Must stop the test here: wxNOT_FOUND is -1, so amp + 1 would take the first letter of
        // the title as if it were marked.
        ASSERT_NE(amp, wxNOT_FOUND) << label;
        EXPECT_TRUE(mnemonics.insert(wxToupper(label[amp + 1])).second) << label;
    }
    std::vector<std::string> titles;
    for (std::size_t m = 0; m < bar->GetMenuCount(); ++m) titles.push_back(bar->GetMenuLabelText(m).ToStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Views", "Commands", "Pause", "Update window", "Help"}));
    // "\tu": the key U without a modifier.
    wxAcceleratorEntry* accel = bar->FindItem(ID_UPDATE_WINDOW)->GetAccel();
    ASSERT_NE(accel, nullptr);
    // Compared in upper case, so the check holds whichever case the parsed shortcut is stored in.
    EXPECT_EQ(std::toupper(accel->GetKeyCode()), 'U');
    EXPECT_EQ(accel->GetFlags(), wxACCEL_NORMAL);
    // GetAccel returns a new object that belongs to the caller.
    delete accel;

    EXPECT_EQ(frame->GetPosition(), wxPoint(100, 100));
    EXPECT_EQ(frame->GetSize(), wxSize(600, 400));
    EXPECT_EQ(frame->GetName(), "frame");
    const long style = frame->GetWindowStyleFlag();
    // The frame has no close box, yet a close request can still reach it;
    // QuitPathsCloseEveryWindow covers that path.
    EXPECT_EQ(style & wxCLOSE_BOX, 0);
    // Resizable: a larger window shows a long notice (a run's end lines) whole.
    EXPECT_NE(style & wxMAXIMIZE_BOX, 0);
    EXPECT_NE(style & wxRESIZE_BORDER, 0);
    EXPECT_NE(style & wxMINIMIZE_BOX, 0);
    EXPECT_NE(style & wxCAPTION, 0);
    EXPECT_EQ(frame->GetStatusBar(), nullptr);
    EXPECT_EQ(frame->GetToolBar(), nullptr);
    // The menu bar is the one child allowed. The loop also passes if the platform does not list it
    // among the children.
    for (const wxWindow* child : frame->GetChildren()) EXPECT_EQ(child, bar) << "no child control";
}

TEST_F(MainWindowTest, TimerStateMachine) {
    // Stop before any start: nothing, no timer.
    command(ID_STOP_UPDATES);
    EXPECT_EQ(MainTimer, nullptr);

    enum Source { Menu, Tick };
    // One row per step, run in order on the same frame, so each row depends on the state the row
    // before it left. The interval is the one the timer reports after the step: a stop keeps it,
    // so after 1000 and a stop it is still 1000, and only the next start makes it 100000. The
    // redraws are counted for that step alone.
    const struct {
        Source source;
        int id;
        bool running;
        int interval;
        int redraws;
    } steps[] = {
        {Menu, ID_UPDATE_1S, true, 1000, 0},
        {Menu, ID_UPDATE_100S, true, 1000, 0},  // a start while it runs is ignored
        {Menu, ID_STOP_UPDATES, false, 1000, 0},
        {Menu, ID_UPDATE_100S, true, 100000, 0},
        {Menu, ID_UPDATE_10S, true, 100000, 0},
        {Menu, ID_UPDATE_WINDOW, true, 100000, 1},
        {Tick, MainTimerId, true, 100000, 1},
        {Menu, ID_STOP_UPDATES, false, 100000, 0},
        {Menu, ID_UPDATE_10S, true, 10000, 0},
    };
    const RefreshTimer* first = nullptr;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.id);
        const long before = frame->redrawCount();
        if (s.source == Menu) {
            command(s.id);
        } else {
            // Delivers a tick by hand, so the 100 second interval need not pass. The event is
            // built from the timer itself, so a Tick row can only come after a start.
            wxTimerEvent tick(*MainTimer);
            frame->GetEventHandler()->ProcessEvent(tick);
        }
        ASSERT_NE(MainTimer, nullptr);
        // Remembers the timer of the first step. Later starts and stops must reuse this object,
        // not replace it.
        if (!first) first = MainTimer;
        EXPECT_EQ(MainTimer, first) << "one timer object for the whole life";
        EXPECT_EQ(MainTimer->GetId(), MainTimerId);
        EXPECT_EQ(MainTimer->IsRunning(), s.running);
        EXPECT_EQ(MainTimer->GetInterval(), s.interval);
        EXPECT_FALSE(MainTimer->IsOneShot());
        EXPECT_EQ(frame->redrawCount() - before, s.redraws);
    }
}

// Paints the panel into a bitmap in memory and judges single pixels and bands of rows.
TEST_F(MainWindowTest, PaintCopiesThePanel) {
    ASSERT_TRUE(pumpUntil([&] { return frame->IsShownOnScreen(); }));
    frame->DrawStatus();
    const wxSize client = frame->GetClientSize();
    wxBitmap shot(client.x, client.y, 24);
    wxMemoryDC dc(shot);
    // Red makes an unpainted pixel visible to the checks: its green is 0, and its brightness is
    // 255 / 3 = 85, which is too bright for the outline check (below 80) and dark enough to be
    // counted by darkIn (below 128).
    dc.SetBackground(wxBrush(wxColour(255, 0, 0)));
    dc.Clear();
    frame->paintTo(dc);
    // The bitmap must be released from the device context before its pixels are read.
    dc.SelectObject(wxNullBitmap);
    const wxImage img = shot.ConvertToImage();

    auto brightness = [&](int x, int y) { return (img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y)) / 3; };
    // Counts dark pixels in rows y0 to y1, both included, and columns 50 to 449. The band 111 to
    // 145 left red would give 35 * 400 = 14000 instead of 0.
    auto darkIn = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 50; x < 450; ++x) n += brightness(x, y) < 128;
        return n;
    };
    EXPECT_LT(brightness(0, 0), 80) << "outline of the default pen";
    EXPECT_GT(brightness(10, 10), 240);
    EXPECT_EQ(img.GetGreen(10, 10), 255) << "copied over the red background";
    EXPECT_GT(darkIn(90, 104), 20) << "iteration line";
    EXPECT_EQ(darkIn(111, 145), 0) << "the band above the residuals stays empty";
    EXPECT_GT(darkIn(150, 164), 20) << "first residual line";
}

TEST_F(MainWindowTest, FrameOriginIsBelowTheMenuBar) {
    // Being on screen is not enough: the client height drops below the full 400 only once the menu
    // bar has taken its share, and the height computed below would be 0 before that.
    ASSERT_TRUE(pumpUntil([&] { return frame->IsShownOnScreen() && frame->GetClientSize().y < 400; }));
    const wxPoint offset = frameOriginOffset(*frame);
    const int menuBarHeight = frame->GetSize().y - frame->GetClientSize().y;
    EXPECT_GT(menuBarHeight, 10);
    EXPECT_EQ(offset, wxPoint(0, menuBarHeight));

    WxMouseSource real;
    EXPECT_EQ(real.frameScreenPosition(*frame), wxPoint(100, 100));
    FakeMouseSource fake;
    // Screen point minus frame position gives the point in the picture: 250 - 100 = 150 and 180 -
    // 100 = 80.
    fake.sample.screen = wxPoint(250, 180);
    fake.framePosition = wxPoint(100, 100);
    setMouseSource(&fake);
    EXPECT_EQ(mouseSource().inPicture(*frame), wxPoint(150, 80));
    // The fake lives on this function's stack, so it must be taken out before the test returns.
    setMouseSource(nullptr);
    EXPECT_EQ(&mouseSource() == &fake, false);
}

TEST_F(MainWindowTest, KeyURedrawsThePanel) {
    ASSERT_TRUE(pumpUntil([&] { return frame->IsShownOnScreen(); }));
    frame->Raise();
    frame->SetFocus();
    // The simulator sends a real key press to whatever window has the focus, so the test cannot go
    // on until the frame is active.
    ASSERT_TRUE(pumpUntil([&] { return frame->IsActive(); })) << "the window manager gives the frame the focus";
    const long before = frame->redrawCount();
    wxUIActionSimulator keys;
    keys.Char('u');
    EXPECT_TRUE(pumpUntil([&] { return frame->redrawCount() > before; }));
    // One more round of events gives a second redraw the chance to appear, so that the exact count
    // below means something.
    pumpOnce();
    EXPECT_EQ(frame->redrawCount(), before + 1);
}

// Ctrl+C in the main window redraws the panel and puts its lines, each
// whole, on the clipboard: the panel is drawn, so nothing of it could be
// selected and copied.
TEST_F(MainWindowTest, CtrlCCopiesThePanelToTheClipboard) {
    ASSERT_TRUE(pumpUntil([&] { return frame->IsShownOnScreen(); }));
    frame->Raise();
    frame->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return frame->IsActive(); })) << "the window manager gives the frame the focus";
    // The title text starts at index 1 of the array; SetUp has zeroed the rest.
    std::strcpy(Title + 1, "Bend");
    Iter = 339;
    // Multiples of 0.125 are exact in binary, so the six printed decimals are exact too: 0.125000
    // up to 0.625000 for the fifth.
    for (int e = 1; e <= 6; ++e) MaxResidual[e] = 0.125 * e;
    StatusText.set("Solution converged  ");
    frame->DrawStatus();
    MaxResidual[6] = 2.5;  // changed after the last redraw: the copy draws afresh
    // Read after the explicit DrawStatus, so only the redraw caused by the key can raise it.
    const long before = frame->redrawCount();
    wxUIActionSimulator keys;
    keys.Char('c', wxMOD_CONTROL);
    ASSERT_TRUE(pumpUntil([&] { return frame->redrawCount() > before; }));
    // The blanks at the end of the status text are dropped, and the last residual is the 2.5 set
    // after the first drawing, not 0.75.
    const std::string expected = "Bend\nSolution converged\nIteration: 339, steady flow (no time)\n"
                                 "Residual x-direction: 0.125000\nResidual y-direction: 0.250000\n"
                                 "Residual z-direction: 0.375000\nResidual pressure: 0.500000\n"
                                 "Residual k: 0.625000\nResidual epsilon: 2.500000\n";
    EXPECT_EQ(frame->panelText(), expected);
    // The clipboard must be open to be read, and is closed again at once because other programs
    // cannot use it meanwhile.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject copied;
    EXPECT_TRUE(wxTheClipboard->GetData(copied));
    wxTheClipboard->Close();
    EXPECT_EQ(copied.GetText().ToStdString(), expected);
    // A key without Ctrl is no copy: U still redraws as its menu item does.
    const long afterCopy = frame->redrawCount();
    keys.Char('c');
    pumpOnce();
    EXPECT_EQ(frame->redrawCount(), afterCopy);
}

// Every path out (menu "&Quit", a close request of the window system) closes
// all other windows too, and ends with no window at all.
TEST_F(MainWindowTest, QuitPathsCloseEveryWindow) {
    // Both paths run in one test. The first uses the frame from SetUp, the second has to make its
    // own because the first is gone.
    const struct {
        const char* name;
        bool viaMenu;
    } paths[] = {{"close request", false}, {"&Quit", true}};
    for (const auto& p : paths) {
        SCOPED_TRACE(p.name);
        if (!frame) {
            frame = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
            frame->Show(true);
        }
        // Starts the timer so that there is one for the quit to remove.
        command(ID_UPDATE_1S);
        // Has no parent, so it would not go down with the main frame as a child does; the quit
        // path has to close it itself.
        wxFrame* view = new wxFrame(nullptr, wxID_ANY, "a view");
        view->Show(true);
        if (p.viaMenu)
            command(ID_QUIT);
        else
            frame->Close();
        EXPECT_EQ(MainTimer, nullptr);
        // Cleared before events are pumped, because the pump frees the window and TearDown would
        // otherwise destroy it a second time.
        frame = nullptr;
        EXPECT_TRUE(pumpUntil(allWindowsGone));
    }
}

// In wxWidgets a window's destroy event travels up to its parents, so the owner also hears of a
// child's end. The timer must go only when the owner itself does, and the caller's pointer must
// then become null.
TEST(RefreshTimer, StaysWhenAChildOfItsOwnerGoes) {
    wxFrame* owner = new wxFrame(nullptr, wxID_ANY, "owner");
    wxWindow* child = new wxWindow(owner, wxID_ANY);
    RefreshTimer* timer = nullptr;
    startRefreshTimer(timer, owner, 10241, 1000);
    ASSERT_NE(timer, nullptr);
    child->Destroy();
    pumpOnce();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->IsRunning());
    owner->Destroy();
    // Waits for the deletion while the local timer pointer still exists, since the owner's end
    // writes to it.
    EXPECT_TRUE(pumpUntil(allWindowsGone));
    EXPECT_EQ(timer, nullptr);
}

// Start-up in a case folder, with a stand-in for the computation thread that
// checks the order of the steps and rewrites the title as the reader would.
class StartupTest : public ::testing::Test {
protected:
    // Works in a folder of its own, emptied first in case an aborted run left files behind. The
    // start folder is kept as an absolute path, so TearDown can return to it from anywhere.
    void SetUp() override {
        start_ = std::filesystem::current_path();
        folder_ = start_ / "startup-case";
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        resetPanelState();
    }
    void TearDown() override {
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        resetPanelState();
        // Leaves the folder before removing it, so later tests do not run in a deleted working
        // directory.
        ASSERT_EQ(chdir(start_.c_str()), 0);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path start_, folder_;
};

// A global because readerLikeStart is passed as a plain function and cannot capture a local of the
// test.
std::string titleAtStart;
// Notes the title as it stands when the computation is started, then spoils it. A caption taken
// after this call would show the shortened word instead of "Weir". The memset supplies the
// terminating zero that the four copied bytes lack.
int readerLikeStart() {
    titleAtStart = caseTitle();
    std::memset(Title, 0, sizeof Title);
    std::memcpy(Title + 1, " Wei", 4);  // a reader half-way through the line
    return 1;
}

TEST_F(StartupTest, CaptionFromTheStartupWord) {
    // Only the first word after the T reaches the caption: "T Weir study 3" gives "Weir". The byte
    // E6 must come out as the one character U+00E6, whatever the locale.
    const struct {
        const char* name;
        const char* control;  // null: none
        wxString caption;
    } cases[] = {
        {"no control file", nullptr, "KOBRU 2wx main window case Have not found file 'control' "},
        {"title line", "T Weir study 3\n", "KOBRU 2wx main window case Weir"},
        {"8-bit letter", "T W\xE6r\n", wxString("KOBRU 2wx main window case W") + wxUniChar(0xE6) + "r"},
        {"no T", "G 1 21 6 11 1\n", "KOBRU 2wx main window case "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("control");
        // Binary mode writes the bytes unchanged. The stream is a temporary, so the file is closed
        // and complete before the window is opened.
        if (c.control) std::ofstream("control", std::ios::binary) << c.control;
        KOBRUFrame* frame = openMainWindow(readerLikeStart);
        EXPECT_EQ(frame->GetTitle(), c.caption);
        // From8BitData turns each byte into the character of the same number, which lets the raw
        // title be compared with the caption.
        EXPECT_EQ("KOBRU 2wx main window case " + wxString::From8BitData(titleAtStart.c_str()), c.caption)
            << "the title is read before the computation starts";
        EXPECT_TRUE(frame->IsShown());
        EXPECT_EQ(frame->redrawCount(), 1) << "drawn once";
        EXPECT_FALSE(isComputationThread()) << "pause points must never wait in the GUI thread";
        EXPECT_EQ(frame->GetBackgroundColour(), wxColour(255, 255, 255));
        frame->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
    }
}
// While a computation is active the panel redraws itself once a second, so a
// new iteration shows without a key; the tick after the end draws the last
// state and stops the timer. The user's own "Update every" keeps the timer.
TEST_F(MainWindowTest, ThePanelFollowsAComputationByItself) {
    RecordingCanvas panel;
    // The recorder is a local, while the frame lives until TearDown, so it is detached again at
    // the end of the test.
    frame->setPanelRecorder(&panel);
    // True if a recorded text begins with the given line. The comma in the searched text matters:
    // "Iteration: 50," does not match "Iteration: 50 of 5000,".
    auto shows = [&](const std::string& line) {
        for (const RecordingCanvas::Primitive& p : panel.primitives())
            if (p.kind == RecordingCanvas::Kind::Text && p.text.rfind(line, 0) == 0) return true;
        return false;
    };
    // The computation has to be marked as active before the frame is told to follow it.
    ASSERT_TRUE(tryBeginComputation());
    frame->followComputation();
    EXPECT_TRUE(frame->followsComputation());
    ASSERT_NE(MainTimer, nullptr);
    EXPECT_TRUE(MainTimer->IsRunning());
    EXPECT_EQ(MainTimer->GetInterval(), 1000);
    Iter = 48;
    // While it runs the iteration counts against the K 1 limit.
    Kint(1, 1) = 5000;
    RunState = 1;
    EXPECT_TRUE(pumpUntil([&] { return shows("Iteration: 48 of 5000,"); }));
    Iter = 49;
    EXPECT_TRUE(pumpUntil([&] { return shows("Iteration: 49 of 5000,"); }));
    // The run is ended and Iter set to 50 with no events pumped in between, so the next tick finds
    // a finished run and draws 50 as its last state.
    RunState = 0;
    endComputation();
    Iter = 50;
    EXPECT_TRUE(pumpUntil([&] { return !frame->followsComputation(); }));
    EXPECT_TRUE(shows("Iteration: 50,")) << "the last state is drawn, without a limit once the run is over";
    EXPECT_FALSE(MainTimer->IsRunning());

    // With the user's updates running, a computation leaves them alone.
    command(ID_UPDATE_10S);
    // Now the user's 10 second timer is already running, so the frame must neither follow nor
    // change the interval to 1000.
    ASSERT_TRUE(tryBeginComputation());
    frame->followComputation();
    EXPECT_FALSE(frame->followsComputation());
    EXPECT_EQ(MainTimer->GetInterval(), 10000);
    // Gives the computation mark back, so that a later tryBeginComputation can succeed.
    endComputation();
    frame->setPanelRecorder(nullptr);
}

}  // namespace

}  // namespace main_window_wx_test
}  // namespace
