#include "gui/main/kobru_frame.h"

#include "core/model/exit_status.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/run/computation_guard.h"
#include "core/run/run_control.h"
#include "gui/common/dialogs.h"
#include "gui/common/window_log.h"
#include "gui/common/wx_canvas.h"
#include "gui/common/wx_text.h"
#include "gui/main/run_verdict.h"
#include "gui/main/startup_verdict.h"
#include "gui/main/status_panel.h"
#include "gui/views/view_kinds.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/menu.h>

#include <ctime>
#include <utility>

MapFrame* MapWindows[WindowSlots];
ContourMapFrame* ContourMapWindows[WindowSlots];
ContourVectorFrame* ContourVectorWindows[WindowSlots];
LongFrame* LongWindows[WindowSlots];
ProfileFrame* ProfileWindows[WindowSlots];
GridEditorFrame* GridEditorWindow;
DischargeEditorFrame* DischargeEditorWindow;
RefreshTimer* MainTimer;

namespace {
struct MenuItemDef {
    const char* label;
    int id;
};

const MenuItemDef FileItems[] = {
    {"Save unstruc", ID_SAVE_UNSTRUC},
    {"Read unstruc", ID_READ_UNSTRUC},
    {"Save alldata", ID_SAVE_ALLDATA},
    {"Read alldata", ID_READ_ALLDATA},
    {"Save result", ID_SAVE_RESULT},
    {"Read result", ID_READ_RESULT},
    {"Save geodata", ID_SAVE_GEODATA},
    {"Read geodata", ID_READ_GEODATA},
    {"Save koordina", ID_SAVE_KOORDINA},
    {"Save paraview3d", ID_SAVE_PARAVIEW3D},
    {"Save paraview2d", ID_SAVE_PARAVIEW2D},
    {"Filter velocities P 17", ID_FILTER_VELOCITIES},
    {"Read timei file", ID_READ_TIMEI},
    {"Convert STL to vegdata", ID_CONVERT_STL},
    {"Write OpenFOAM files", ID_WRITE_OPENFOAM},
    {"Write control.new file", ID_WRITE_CONTROL_NEW},
    {"&Quit", ID_QUIT},
};

const MenuItemDef ViewsItems[] = {
    {"Plan view vector/grid", ID_PLAN_VIEW},
    {"Plan view contours", ID_CONTOUR_MAP},
    {"Plan view contours+vectors", ID_CONTOUR_VECTOR_MAP},
    {"Longitudinal profile", ID_LONG_PROFILE},
    {"Cross-section profile", ID_CROSS_SECTION},
    {"GridEditor", ID_GRID_EDITOR},
    {"DischargeEditor", ID_DISCHARGE_EDITOR},
};

const MenuItemDef CommandsItems[] = {
    {"&Water flow computations", ID_WATER_FLOW},
    {"&Sediments", ID_SEDIMENTS},
    {"Water &quality", ID_WATER_QUALITY},
    {"&Bed interpolations", ID_BED_INTERPOLATIONS},
    {"S&top", ID_STOP_RUN},
};

const MenuItemDef PauseItems[] = {
    {"&Go", ID_PAUSE_GO},
    {"Before SIMPLE-corrections", ID_PAUSE_BEFORE_SIMPLE},
    {"After SIMPLE-corrections", ID_PAUSE_AFTER_SIMPLE},
    {"Before bedchange", ID_PAUSE_BEFORE_BEDCHANGE},
    {"After bedchange", ID_PAUSE_AFTER_BEDCHANGE},
    {"Before grid regeneration", ID_PAUSE_BEFORE_REGRID},
    {"After grid interpolation", ID_PAUSE_AFTER_INTERPOLATION},
    {"Before surface_tfs", ID_PAUSE_BEFORE_SURFACE_TFS},
    {"After slideLocation", ID_PAUSE_AFTER_SLIDE_LOCATION},
    {"In surface location", ID_PAUSE_IN_SURFACE_LOCATION},
    {"After surface location", ID_PAUSE_AFTER_SURFACE_LOCATION},
};

const MenuItemDef UpdateItems[] = {
    {"Update window\tu", ID_UPDATE_WINDOW},
    {"&Update every 1 second", ID_UPDATE_1S},
    {"Update &every 10 seconds", ID_UPDATE_10S},
    {"Update every &100 seconds", ID_UPDATE_100S},
    {"Stop &automatic updates", ID_STOP_UPDATES},
};

const MenuItemDef HelpItems[] = {
    {"&About", ID_ABOUT},
};

template <std::size_t N>
void appendItems(wxMenu* menu, const MenuItemDef (&items)[N], wxItemKind kind = wxITEM_NORMAL) {
    for (const MenuItemDef& item : items) menu->Append(item.id, item.label, wxString(), kind);
}

// The code each Pause item stores in PauseFlag (commands.cpp).
struct PauseCode {
    int id;
    int code;
};
const PauseCode PauseCodes[] = {
    {ID_PAUSE_GO, 0},
    {ID_PAUSE_BEFORE_SIMPLE, 3},
    {ID_PAUSE_AFTER_SIMPLE, 4},
    {ID_PAUSE_BEFORE_BEDCHANGE, 12},
    {ID_PAUSE_AFTER_BEDCHANGE, 60},
    {ID_PAUSE_BEFORE_REGRID, 5},
    {ID_PAUSE_AFTER_INTERPOLATION, 6},
    {ID_PAUSE_BEFORE_SURFACE_TFS, 70},
    {ID_PAUSE_AFTER_SLIDE_LOCATION, 49},
    {ID_PAUSE_IN_SURFACE_LOCATION, 303},
    {ID_PAUSE_AFTER_SURFACE_LOCATION, 304},
};
}  // namespace

wxBEGIN_EVENT_TABLE(KOBRUFrame, wxFrame)
    EVT_MENU(ID_UPDATE_WINDOW, KOBRUFrame::OnUpdateWindow)
    EVT_MENU(ID_UPDATE_1S, KOBRUFrame::OnUpdate1s)
    EVT_MENU(ID_UPDATE_10S, KOBRUFrame::OnUpdate10s)
    EVT_MENU(ID_UPDATE_100S, KOBRUFrame::OnUpdate100s)
    EVT_MENU(ID_STOP_UPDATES, KOBRUFrame::OnStopUpdates)
    EVT_MENU(ID_QUIT, KOBRUFrame::OnQuit)
    EVT_MENU(ID_ABOUT, KOBRUFrame::OnAbout)
    EVT_MENU(ID_SAVE_UNSTRUC, KOBRUFrame::OnSaveUnstruc)
    EVT_MENU(ID_READ_UNSTRUC, KOBRUFrame::OnReadUnstruc)
    EVT_MENU(ID_SAVE_ALLDATA, KOBRUFrame::OnSaveAlldata)
    EVT_MENU(ID_READ_ALLDATA, KOBRUFrame::OnReadAlldata)
    EVT_MENU(ID_SAVE_RESULT, KOBRUFrame::OnSaveResult)
    EVT_MENU(ID_READ_RESULT, KOBRUFrame::OnReadResult)
    EVT_MENU(ID_SAVE_GEODATA, KOBRUFrame::OnSaveGeodata)
    EVT_MENU(ID_READ_GEODATA, KOBRUFrame::OnReadGeodata)
    EVT_MENU(ID_SAVE_KOORDINA, KOBRUFrame::OnSaveKoordina)
    EVT_MENU(ID_SAVE_PARAVIEW3D, KOBRUFrame::OnSaveParaview3d)
    EVT_MENU(ID_SAVE_PARAVIEW2D, KOBRUFrame::OnSaveParaview2d)
    EVT_MENU(ID_FILTER_VELOCITIES, KOBRUFrame::OnFilterVelocities)
    EVT_MENU(ID_READ_TIMEI, KOBRUFrame::OnReadTimei)
    EVT_MENU(ID_CONVERT_STL, KOBRUFrame::OnConvertSTL)
    EVT_MENU(ID_WRITE_OPENFOAM, KOBRUFrame::OnWriteOpenFOAM)
    EVT_MENU(ID_WRITE_CONTROL_NEW, KOBRUFrame::OnWriteControlNew)
    EVT_MENU(ID_WATER_FLOW, KOBRUFrame::OnWaterFlow)
    EVT_MENU(ID_SEDIMENTS, KOBRUFrame::OnSediments)
    EVT_MENU(ID_WATER_QUALITY, KOBRUFrame::OnWaterQuality)
    EVT_MENU(ID_BED_INTERPOLATIONS, KOBRUFrame::OnBedInterpolations)
    EVT_MENU(ID_STOP_RUN, KOBRUFrame::OnStopRun)
    EVT_UPDATE_UI_RANGE(ID_PAUSE_GO, ID_PAUSE_AFTER_SURFACE_LOCATION, KOBRUFrame::OnUpdatePause)
    EVT_MENU(ID_GRID_EDITOR, KOBRUFrame::OnGridEditor)
    EVT_MENU(ID_PAUSE_GO, KOBRUFrame::OnPauseGo)
    EVT_MENU(ID_PAUSE_BEFORE_SIMPLE, KOBRUFrame::OnPauseBeforeSimple)
    EVT_MENU(ID_PAUSE_AFTER_SIMPLE, KOBRUFrame::OnPauseAfterSimple)
    EVT_MENU(ID_PAUSE_BEFORE_BEDCHANGE, KOBRUFrame::OnPauseBeforeBedchange)
    EVT_MENU(ID_PAUSE_AFTER_BEDCHANGE, KOBRUFrame::OnPauseAfterBedchange)
    EVT_MENU(ID_PAUSE_BEFORE_REGRID, KOBRUFrame::OnPauseBeforeRegrid)
    EVT_MENU(ID_PAUSE_AFTER_INTERPOLATION, KOBRUFrame::OnPauseAfterInterpolation)
    EVT_MENU(ID_PAUSE_BEFORE_SURFACE_TFS, KOBRUFrame::OnPauseBeforeSurfaceTfs)
    EVT_MENU(ID_PAUSE_AFTER_SLIDE_LOCATION, KOBRUFrame::OnPauseAfterSlideLocation)
    EVT_MENU(ID_PAUSE_IN_SURFACE_LOCATION, KOBRUFrame::OnPauseInSurfaceLocation)
    EVT_MENU(ID_PAUSE_AFTER_SURFACE_LOCATION, KOBRUFrame::OnPauseAfterSurfaceLocation)
    EVT_MENU(ID_PLAN_VIEW, KOBRUFrame::OnPlanView)
    EVT_MENU(ID_DISCHARGE_EDITOR, KOBRUFrame::OnDischargeEditor)
    EVT_MENU(ID_LONG_PROFILE, KOBRUFrame::OnLongProfile)
    EVT_MENU(ID_CROSS_SECTION, KOBRUFrame::OnCrossSection)
    EVT_MENU(ID_CONTOUR_MAP, KOBRUFrame::OnContourMap)
    EVT_MENU(ID_CONTOUR_VECTOR_MAP, KOBRUFrame::OnContourVectorMap)
    EVT_TIMER(MainTimerId, KOBRUFrame::OnTimer)
    EVT_TIMER(EndWatchId, KOBRUFrame::OnEndWatch)
    EVT_PAINT(KOBRUFrame::OnPaint)
    EVT_SIZE(KOBRUFrame::OnSize)
    EVT_CHAR_HOOK(KOBRUFrame::OnCharHook)
    EVT_CLOSE(KOBRUFrame::OnClose)
wxEND_EVENT_TABLE()

KOBRUFrame::KOBRUFrame(wxWindow* parent, const wxString& title)
    // Resizable: a larger window shows a long notice whole (a run's end lines).
    : wxFrame(parent, wxID_ANY, title, wxPoint(100, 100), wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER, "frame") {
    SetSize(wxSize(600, 400));

    MenuBar = new wxMenuBar();
    FileMenu = new wxMenu();
    HelpMenu = new wxMenu();
    ViewsMenu = new wxMenu();
    CommandsMenu = new wxMenu();
    UpdateMenu = new wxMenu();
    PauseMenu = new wxMenu();
    appendItems(FileMenu, FileItems);
    appendItems(ViewsMenu, ViewsItems);
    appendItems(CommandsMenu, CommandsItems);
    appendItems(PauseMenu, PauseItems, wxITEM_CHECK);
    appendItems(UpdateMenu, UpdateItems);
    appendItems(HelpMenu, HelpItems);

    MenuBar->Append(FileMenu, "&File");
    MenuBar->Append(ViewsMenu, "&Views");
    MenuBar->Append(CommandsMenu, "&Commands");
    // Every menu opens from the keyboard (Alt and its letter), these three too.
    MenuBar->Append(PauseMenu, "&Pause");
    MenuBar->Append(UpdateMenu, "&Update window");
    MenuBar->Append(HelpMenu, "&Help");
    SetMenuBar(MenuBar);
    keys_.learnMenuKeys();
}

KOBRUFrame::~KOBRUFrame() { endWatch_.Stop(); }

void KOBRUFrame::DrawStatus() {
    PanelTexts shown;
    {
        BackingDraw draw(*this, backing_);
        WxCanvas canvas(draw.dc());
        const wxSize client = GetClientSize();
        shown = drawStatusPanel(canvas, notice_, client.x, client.y);
    }
    if (recorder_) {
        const wxSize client = GetClientSize();
        drawStatusPanel(*recorder_, notice_, client.x, client.y);
    }
    panelLines_ = std::move(shown.lines);
    ++redraws_;
    // What a line of the panel cuts stays readable whole under the pointer,
    // as long as it stands: a running computation rewrites its status line
    // every second, and a tooltip renewed as often opens again and again
    // over the panel while the pointer rests there.
    const bool running = computationActive() || RunState.load() != 0;
    wxString tip;
    if (shown.statusCut && !running) tip = wx8(shown.status.c_str());
    if (shown.noticeCut) tip += (tip.empty() ? "" : "\n") + wx8(notice_.c_str());
    if (tip != tip_) {
        tip_ = tip;
        if (tip_.empty())
            UnsetToolTip();
        else
            SetToolTip(tip_);
    }
}

std::string stampedNotice(const std::string& text, long long at) { return clockStamped(text, at); }

void KOBRUFrame::setNotice(const std::string& text) { setNoticeAt(text, 0); }

void KOBRUFrame::setNoticeAt(const std::string& text, long long at) {
    notice_ = stampedNotice(text, at);
    // One log line a line of the notice (a run's end lines), the first stamped.
    std::string logged;
    std::size_t from = 0;
    while (from < notice_.size()) {
        std::size_t end = notice_.find('\n', from);
        if (end == std::string::npos) end = notice_.size();
        logged += (from == 0 ? "Window: " : "Window:   ") + notice_.substr(from, end - from) + "\n";
        from = end + 1;
    }
    logTryAppend(logged.c_str());
    DrawStatus();
}

void KOBRUFrame::followCommand(const char* command) {
    noticeCommand_ = command;
    followComputation();
    watchForTheEnd();
    // A command that ended before the timer could see it.
    if (!computationActive()) computationEnded();
}

void KOBRUFrame::computationEnded() {
    if (noticeCommand_.empty()) return;
    const std::string command = noticeCommand_;
    noticeCommand_.clear();
    // A run's verdict whole (the status line cuts it), else the status line.
    const std::string verdict = takeCommandVerdict();
    std::string status = verdict.empty() ? StatusText.get() : verdict;
    while (!status.empty() && status.front() == ' ') status.erase(0, 1);
    setNoticeAt(command + ": " + (status.empty() ? std::string("done") : status), lastComputationEnd());
    // Views opened while it ran show where it ended.
    redrawOpenViews();
    // A run that did not end well is told whole in a box, as the start-up
    // run's (a halt has a box of its own).
    const int ran = verdict.empty() ? 0 : outcomeStatus(lastFlowOutcome());
    if (ran != 0 && ran != HaltedExit)
        dialogs().messageBox(wx8(commandRunBoxText(command, ran, verdict).c_str()), "KOBRU 2wx error",
                             wxOK | wxICON_ERROR, this);
}

std::string KOBRUFrame::panelText() const {
    std::string text;
    for (const std::string& line : panelLines_) text += line + "\n";
    return text;
}

bool KOBRUFrame::copyPanel() {
    if (!wxTheClipboard->Open()) return false;
    wxTheClipboard->SetData(new wxTextDataObject(wx8(panelText().c_str())));
    wxTheClipboard->Close();
    return true;
}

// Ctrl+C copies the panel as it stands (drawn afresh first, so that the copy
// is what a redraw now shows); every other key goes on to the menus.
void KOBRUFrame::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (event.GetModifiers() == wxMOD_CONTROL && (key == 'C' || key == 'c' || key == WXK_CONTROL_C)) {
        DrawStatus();
        copyPanel();
        return;
    }
    event.Skip();
}

void KOBRUFrame::OnUpdatePause(wxUpdateUIEvent& event) {
    const int armed = PauseFlag.load();
    for (const PauseCode& p : PauseCodes)
        if (p.id == event.GetId()) event.Check(p.code == armed);
}

void KOBRUFrame::paintTo(wxDC& dc) const { backing_.paintTo(dc); }

// A new size draws the panel to it: the notice takes the room there is.
void KOBRUFrame::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (redraws_ > 0) DrawStatus();
}

void KOBRUFrame::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    paintTo(dc);
}

void KOBRUFrame::OnUpdateWindow(wxCommandEvent&) {
    DrawStatus();
    showStartupVerdictIfDone();
}

void KOBRUFrame::OnTimer(wxTimerEvent&) {
    DrawStatus();
    showHaltIfHeld();
    showStartupVerdictIfDone();
    if (!computationActive()) computationEnded();
    if (followingRun_ && !computationActive() && !startupPending_) {
        stopRefreshTimer(MainTimer);
        followingRun_ = false;
    }
}

void KOBRUFrame::followComputation() {
    if ((!computationActive() && !startupPending_) || (MainTimer && MainTimer->IsRunning())) return;
    startRefreshTimer(MainTimer, this, MainTimerId, 1000);
    followingRun_ = true;
}

void KOBRUFrame::followStartupRun() {
    startupPending_ = true;
    followComputation();
    watchForTheEnd();
}

// A quarter of a second: the verdict appears as the run ends, not at the
// next redraw the user chose (or never, with the updates stopped).
void KOBRUFrame::watchForTheEnd() {
    if (!endWatch_.IsRunning()) endWatch_.Start(250);
}

void KOBRUFrame::OnEndWatch(wxTimerEvent&) {
    showHaltIfHeld();
    const bool owed = startupPending_ || !noticeCommand_.empty();
    // The start-up thread gives the guard back just before it says it finished.
    if (owed && (computationActive() || (startupPending_ && StartupRunFinished.load() == 0))) return;
    endWatch_.Stop();
    if (!owed) return;
    showStartupVerdictIfDone();
    computationEnded();
    DrawStatus();
    // The panel's timer ran for this computation only: it has nothing left to follow.
    if (followingRun_ && !computationActive() && !startupPending_) {
        stopRefreshTimer(MainTimer);
        followingRun_ = false;
    }
}

void KOBRUFrame::showStartupVerdictIfDone() {
    if (!startupPending_ || StartupRunFinished.load() == 0) return;
    startupPending_ = false;
    const StartupVerdict verdict = startupVerdict();
    StatusText.set(verdict.line);
    setNoticeAt(verdict.notice, lastComputationEnd());
    redrawOpenViews();
    if (!verdict.box.empty())
        dialogs().messageBox(wx8(verdict.box.c_str()), "KOBRU 2wx error", wxOK | wxICON_ERROR, this);
}

void KOBRUFrame::showHaltIfHeld() {
    const int point = haltedAt();
    if (point == 0 || point == haltShown_) return;
    // Set first: the box's own event loop lets the timers tick again.
    haltShown_ = point;
    DrawStatus();
    setNotice(haltInWords(point, lastHaltText()) + " (kobru_run status " + std::to_string(HaltedExit) +
              "); Commands > Stop ends the run");
    dialogs().messageBox(wx8(haltBoxText(point).c_str()), "KOBRU 2wx error", wxOK | wxICON_ERROR, this);
}

// An "Update every" item or a stop hands the timer to the user.
void KOBRUFrame::startUpdates(int milliseconds) {
    followingRun_ = false;
    startRefreshTimer(MainTimer, this, MainTimerId, milliseconds);
}

void KOBRUFrame::OnUpdate1s(wxCommandEvent&) { startUpdates(1000); }

void KOBRUFrame::OnUpdate10s(wxCommandEvent&) { startUpdates(10000); }

void KOBRUFrame::OnUpdate100s(wxCommandEvent&) { startUpdates(100000); }

void KOBRUFrame::OnStopUpdates(wxCommandEvent&) {
    followingRun_ = false;
    stopRefreshTimer(MainTimer);
}

// The frame has no close box, but the window system can still ask it to close
// (a keyboard shortcut of the desktop); that ends the program like "&Quit", so
// no view is left open without its main window.
void KOBRUFrame::OnClose(wxCloseEvent& event) {
    if (event.CanVeto() && !confirmQuitDuringRun(this)) {
        event.Veto();
        return;
    }
    quitProgram(this);
}
