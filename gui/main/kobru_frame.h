// The main window: menu bar with every global command, the status panel in
// the client area, the "Update window" menu with its refresh timer, and the
// tables of the open view and editor windows.
#pragma once

#include "gui/common/backing_store.h"
#include "gui/common/menu_keys.h"
#include "gui/common/refresh_timer.h"

#include <wx/frame.h>

#include <cstddef>
#include <string>
#include <vector>

class Canvas;
class wxMenu;
class wxMenuBar;
class wxDC;
class wxPaintEvent;
class wxSizeEvent;
class wxCloseEvent;
class wxUpdateUIEvent;
class wxKeyEvent;

class MapFrame;
class ContourMapFrame;
class ContourVectorFrame;
class LongFrame;
class ProfileFrame;
class GridEditorFrame;
class DischargeEditorFrame;

// Menu ids of the main window.
enum MainMenuId {
    ID_SAVE_UNSTRUC = 10016,
    ID_READ_UNSTRUC = 10015,
    ID_SAVE_ALLDATA = 10018,
    ID_READ_ALLDATA = 10017,
    ID_SAVE_RESULT = 10003,
    ID_READ_RESULT = 10002,
    ID_SAVE_GEODATA = 10011,
    ID_READ_GEODATA = 10010,
    ID_SAVE_KOORDINA = 10019,
    ID_SAVE_PARAVIEW3D = 10013,
    ID_SAVE_PARAVIEW2D = 10012,
    ID_FILTER_VELOCITIES = 10020,
    ID_READ_TIMEI = 10021,
    ID_CONVERT_STL = 10022,
    ID_WRITE_OPENFOAM = 10023,
    ID_WRITE_CONTROL_NEW = 10014,
    ID_QUIT = 10004,
    ID_PLAN_VIEW = 10310,
    ID_CONTOUR_MAP = 10319,
    ID_CONTOUR_VECTOR_MAP = 10320,
    ID_LONG_PROFILE = 10321,
    ID_CROSS_SECTION = 10322,
    ID_GRID_EDITOR = 10311,
    ID_DISCHARGE_EDITOR = 10313,
    ID_WATER_FLOW = 10100,
    ID_SEDIMENTS = 10101,
    ID_WATER_QUALITY = 10102,
    ID_BED_INTERPOLATIONS = 10103,
    ID_STOP_RUN = 10104,
    ID_PAUSE_GO = 1144,
    ID_PAUSE_BEFORE_SIMPLE = 1145,
    ID_PAUSE_AFTER_SIMPLE = 1146,
    ID_PAUSE_BEFORE_BEDCHANGE = 1150,
    ID_PAUSE_AFTER_BEDCHANGE = 1151,
    ID_PAUSE_BEFORE_REGRID = 1147,
    ID_PAUSE_AFTER_INTERPOLATION = 1148,
    ID_PAUSE_BEFORE_SURFACE_TFS = 1152,
    ID_PAUSE_AFTER_SLIDE_LOCATION = 1153,
    ID_PAUSE_IN_SURFACE_LOCATION = 1154,
    ID_PAUSE_AFTER_SURFACE_LOCATION = 1155,
    ID_UPDATE_WINDOW = 10221,
    ID_UPDATE_1S = 10217,
    ID_UPDATE_10S = 10218,
    ID_UPDATE_100S = 10219,
    ID_STOP_UPDATES = 10220,
    ID_ABOUT = 10005,
};

constexpr int MainTimerId = 10240;
// The watch for the end of a computation whose verdict the window owes.
constexpr int EndWatchId = 10241;

// The text of the About box.
constexpr const char* ProgramLongName =
    "KOBRU 2 - three-dimensional water flow, sediment transport and bed changes";

// text after the clock time, as a notice shows it (trailing blanks dropped):
// the time now, or at (time(nullptr) seconds) when it is given.
std::string stampedNotice(const std::string& text, long long at = 0);

class KOBRUFrame : public wxFrame {
public:
    KOBRUFrame(wxWindow* parent, const wxString& title);
    ~KOBRUFrame() override;

    // Redraws the whole status panel and shows it; the window's tooltip holds
    // whole what the panel cut of the notice, and of the status line while no
    // computation rewrites it (no tooltip when nothing is cut).
    void DrawStatus();
    // The window's own line below the residuals: the last confirmation or
    // refusal of a command given here, stamped with the clock time. The
    // computation never writes it, so it stays until the next one; the log
    // gets it whole. Redraws the panel.
    void setNotice(const std::string& text);
    // The same, stamped with the time the event happened (a run's end).
    void setNoticeAt(const std::string& text, long long at);
    const std::string& notice() const { return notice_; }
    // The panel's text lines as last drawn, each whole, one a line: what
    // Ctrl+C in the main window puts on the clipboard (the panel is drawn, so
    // nothing of it could be selected and copied before).
    std::string panelText() const;
    // Puts panelText() on the clipboard; false when the clipboard could not
    // be opened.
    bool copyPanel();
    // The paint path: copies the last panel to dc.
    void paintTo(wxDC& dc) const;
    // Number of panel redraws so far.
    long redrawCount() const { return redraws_; }
    // Every later redraw also draws the panel on canvas (null: none); for tests.
    void setPanelRecorder(Canvas* canvas) { recorder_ = canvas; }
    // While a computation is active the panel redraws itself once a second
    // on MainTimer, started here unless the user's own updates run; the tick
    // that finds the computation over draws the last state and stops it.
    void followComputation();
    bool followsComputation() const { return followingRun_; }
    // As followComputation; when the computation ends, its last status becomes
    // the notice, under the name of the command that started it.
    void followCommand(const char* command);
    // Follows the start-up run, started before the window opened, as
    // followComputation does; once it has finished, its verdict
    // (startup_verdict.h) goes into the status line and the notice, with a
    // box when it stopped on an error.
    void followStartupRun();
    // Shows the start-up run's verdict when that run has finished and its
    // verdict is not shown yet (each panel tick asks; so does a command that
    // starts a run, before the run could change what the verdict reads).
    void showStartupVerdictIfDone();
    // A computation held at a halt point (an error it cannot go on from):
    // the notice and the box with the log's lines and kobru_run's status,
    // once per halt (each panel tick and end watch asks).
    void showHaltIfHeld();

    void OnUpdateWindow(wxCommandEvent& event);
    void OnUpdate1s(wxCommandEvent& event);
    void OnUpdate10s(wxCommandEvent& event);
    void OnUpdate100s(wxCommandEvent& event);
    void OnStopUpdates(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    // Watches for the end of a computation whose verdict is owed, whatever
    // the user's update setting: the verdict is shown when the run ends.
    void OnEndWatch(wxTimerEvent& event);
    void watchForTheEnd();
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);

    // "&File": case and result files.
    void OnSaveUnstruc(wxCommandEvent& event);
    void OnReadUnstruc(wxCommandEvent& event);
    void OnSaveAlldata(wxCommandEvent& event);
    void OnReadAlldata(wxCommandEvent& event);
    void OnSaveResult(wxCommandEvent& event);
    void OnReadResult(wxCommandEvent& event);
    void OnSaveGeodata(wxCommandEvent& event);
    void OnReadGeodata(wxCommandEvent& event);
    void OnSaveKoordina(wxCommandEvent& event);
    void OnSaveParaview3d(wxCommandEvent& event);
    void OnSaveParaview2d(wxCommandEvent& event);
    void OnFilterVelocities(wxCommandEvent& event);
    void OnReadTimei(wxCommandEvent& event);
    void OnConvertSTL(wxCommandEvent& event);
    void OnWriteOpenFOAM(wxCommandEvent& event);
    void OnWriteControlNew(wxCommandEvent& event);

    // "&Commands": runs in a computation thread of their own.
    void OnWaterFlow(wxCommandEvent& event);
    void OnSediments(wxCommandEvent& event);
    // What letters C and V of F 2 run: the water-quality constituents and the
    // bed levels from geodata.
    void OnWaterQuality(wxCommandEvent& event);
    void OnBedInterpolations(wxCommandEvent& event);
    // Asks the running computation to end at its next outer iteration or time
    // step (StopRequested); a run held at a pause point is let go for it.
    void OnStopRun(wxCommandEvent& event);

    // "&Views": the grid editor (one at most).
    void OnGridEditor(wxCommandEvent& event);

    // "Pause": each stores its code in PauseFlag.
    void OnPauseGo(wxCommandEvent& event);
    void OnPauseBeforeSimple(wxCommandEvent& event);
    void OnPauseAfterSimple(wxCommandEvent& event);
    void OnPauseBeforeBedchange(wxCommandEvent& event);
    void OnPauseAfterBedchange(wxCommandEvent& event);
    void OnPauseBeforeRegrid(wxCommandEvent& event);
    void OnPauseAfterInterpolation(wxCommandEvent& event);
    void OnPauseBeforeSurfaceTfs(wxCommandEvent& event);
    void OnPauseAfterSlideLocation(wxCommandEvent& event);
    void OnPauseInSurfaceLocation(wxCommandEvent& event);
    void OnPauseAfterSurfaceLocation(wxCommandEvent& event);
    // The Pause items are check items: the one whose code PauseFlag holds is
    // checked ("&Go" when no pause is armed).
    void OnUpdatePause(wxUpdateUIEvent& event);

    // "&Views": open a view window (defined with the views, gui/views/open_view.cpp).
    void OnPlanView(wxCommandEvent& event);
    void OnContourMap(wxCommandEvent& event);
    void OnContourVectorMap(wxCommandEvent& event);
    void OnLongProfile(wxCommandEvent& event);
    void OnCrossSection(wxCommandEvent& event);
    // "&Views": the discharge editor (one at a time).
    void OnDischargeEditor(wxCommandEvent& event);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void startUpdates(int milliseconds);
    // The end of a computation this window follows: its last status (a run's
    // verdict, a reader's confirmation) becomes the notice.
    void computationEnded();

    wxMenuBar* MenuBar;
    wxMenu* FileMenu;
    wxMenu* HelpMenu;
    wxMenu* ViewsMenu;
    wxMenu* CommandsMenu;
    wxMenu* UpdateMenu;
    wxMenu* PauseMenu;

    BackingStore backing_;
    long redraws_ = 0;
    Canvas* recorder_ = nullptr;
    bool followingRun_ = false;  // MainTimer runs for a computation, not for the user
    bool startupPending_ = false;  // the start-up run's verdict is still to be shown
    int haltShown_ = 0;            // the halt point whose box was shown, 0: none
    std::string notice_;
    std::vector<std::string> panelLines_;  // the panel's lines as last drawn
    std::string noticeCommand_;  // the command whose end the notice waits for, empty: none
    wxString tip_;
    wxTimer endWatch_{this, EndWatchId};
    // The frame takes the keyboard focus so that Ctrl+C reaches it; the
    // router then gives the bare menu keys ("u") their commands, which the
    // focus would hand to the input method.
    MenuKeyRouter keys_{this, {0, 0, 0, 0}};

    wxDECLARE_EVENT_TABLE();
};

// The open windows, by slot; null = free. Filled by the opening commands,
// cleared only by the windows themselves.
constexpr int WindowSlots = 10;
extern MapFrame* MapWindows[WindowSlots];
extern ContourMapFrame* ContourMapWindows[WindowSlots];
extern ContourVectorFrame* ContourVectorWindows[WindowSlots];
extern LongFrame* LongWindows[WindowSlots];
extern ProfileFrame* ProfileWindows[WindowSlots];
extern GridEditorFrame* GridEditorWindow;
extern DischargeEditorFrame* DischargeEditorWindow;

// The main window's refresh timer; null until the first "Update every" command.
extern RefreshTimer* MainTimer;

// Lowest free slot of a window table, -1 when all are taken.
template <class T, std::size_t N>
int firstFreeSlot(T* const (&table)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (!table[i]) return static_cast<int>(i);
    return -1;
}

// Frees a slot (a window leaving its table); slots outside the table are ignored.
template <class T, std::size_t N>
void clearSlot(T* (&table)[N], int slot) {
    if (slot >= 0 && static_cast<std::size_t>(slot) < N) table[slot] = nullptr;
}

// Ends the program: closes the view and editor windows in their fixed order,
// then every other window, drops the refresh timer, waits while a result
// writer is inside its write, destroys the main window and ends the process
// with exit code 0 (6, WriteFailedExit, when a file could not be written),
// giving the case folder up (case_folder_lock.h) first.
// Both "&Quit" and a close request of the window system
// come here.
void quitProgram(wxWindow* mainWindow);
// The same, ending with status (a run held at a halt point ends with 5, as
// the batch program ends it), or 6 when a file could not be written.
void quitProgram(wxWindow* mainWindow, int status);

// While a computation runs, asks the user whether to quit and abandon it; a
// yes is logged ("Run abandoned by the user (Quit) at iteration N, time T s").
// True when the program may end (also when nothing runs).
bool confirmQuitDuringRun(wxWindow* mainWindow);

// The last step of quitProgram: flushes the streams and ends the process
// through std::_Exit, so that no static destructor runs under a computation
// thread. Tests install a replacement; null restores the default. Returns the
// previous one.
using ProgramEnd = void (*)(int code);
ProgramEnd setProgramEnd(ProgramEnd end);
