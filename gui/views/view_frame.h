// The frame every view window is built on: slot in its kind's table, zoom,
// pan, show flags, refresh timer, the common menu commands, and a redraw from
// scratch into the window's backing bitmap on every command, size event and
// tick. A kind differs from the others only through its ViewKindInfo (title,
// pan step, zoom rule, timer ownership, first drawing) and its own menus and
// drawing.
//
// Every kind measures its client (drawing) area for W x H, so the texts and
// scale bars anchored near the bottom stay visible and a zoom keeps the
// visible centre in place.
#pragma once

#include "gui/common/menu_keys.h"
#include "gui/common/backing_store.h"
#include "gui/common/refresh_timer.h"
#include "gui/common/window_placement.h"
#include "gui/views/no_grid.h"
#include "gui/main/kobru_frame.h"
#include "gui/views/view_fit.h"

#include <wx/frame.h>

#include <vector>

class Canvas;
class ViewFrame;
class wxCloseEvent;
class wxPaintEvent;
class wxSizeEvent;

// Timer id of every view window.
constexpr int RefreshTimerId = 10241;

// Menu ids shared by the view kinds.
enum ViewMenuId {
    ID_VIEW_SAVE_PARAVIEW2D = 10012,  // the main window's "Save paraview2d"
    ID_VIEW_QUIT = 10004,
    ID_VIEW_GRID_SHOW = 1135,
    ID_VIEW_GRID_HIDE = 1136,
    ID_VIEW_ENLARGE = 1100,
    ID_VIEW_SHRINK = 1101,
    ID_VIEW_LEFT = 1130,
    ID_VIEW_RIGHT = 1131,
    ID_VIEW_UP = 1132,
    ID_VIEW_DOWN = 1133,
    ID_VIEW_VECTOR_SHOW = 10209,
    ID_VIEW_VECTOR_HIDE = 10210,
    ID_VIEW_VECTOR_ENLARGE = 10202,
    ID_VIEW_VECTOR_SHRINK = 10203,
    ID_VIEW_UPDATE_WINDOW = 10221,
    ID_VIEW_UPDATE_1S = 10217,
    ID_VIEW_UPDATE_10S = 10218,
    ID_VIEW_UPDATE_100S = 10219,
    ID_VIEW_STOP_UPDATES = 10220,
    ID_VIEW_BLOCK1 = 1140,
    ID_VIEW_BLOCK2 = 1141,
    ID_VIEW_VALUES = 1102,
};

enum class ViewKind { Map, ContourMap, ContourVector, Long, Profile };

// The kind's remembered place (where its last window was closed).
PlaceKey viewPlaceKey(ViewKind kind);

// What distinguishes one kind of view in the shared frame.
struct ViewKindInfo {
    ViewKind kind;
    // Caption format with the case title (%s) and the slot (%d); slotFirst
    // tells their order in the format.
    const char* titleFormat;
    bool slotFirst;
    int panStep;
    // Enlarge and Shrink only scale (the cross-section keeps its offsets).
    bool zoomKeepsOffsets;
    // The constructor draws once, before the opener shows the window.
    bool drawsInConstructor;
    int initialOffsetY;
    int initialGridShown;
    // The timer shared by all windows of the kind; null: each window has its own.
    RefreshTimer** classTimer;
    // The kind's window table (null for a kind that has no window class yet).
    ViewFrame* (*slotWindow)(int slot);
    void (*setSlot)(int slot, ViewFrame* window);
    ViewFrame* (*create)(const wxString& title, int slot);
    // The parts of a W x H client area that no text, legend or scale bar of
    // the kind covers: the picture is fitted into the best of them.
    std::vector<FitBox> (*freeBoxes)(int W, int H) = nullptr;
    // The fit exaggerates the height until the picture fills its box.
    bool stretchesVertically = false;
};

// The members every view window has, apart from the window itself, so that
// the drawings can be run without a display.
struct ViewState {
    int SlotIndex = 0;
    double MapZoom = 1.0;
    double VectorScale = 1.0;
    int OffsetX = 0;
    int OffsetY = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    int GridShown = 0;
    int VectorsShown = 0;
};

// One menu of a view's menu bar, items in order; labels carry their
// mnemonics and, after a tab, their accelerators.
struct ViewMenuItem {
    const char* label;
    int id;
};
struct ViewMenu {
    const char* title;
    std::vector<ViewMenuItem> items;
};

class ViewFrame : public wxFrame, public ViewState {
public:
    ~ViewFrame() override;

    const ViewKindInfo& kindInfo() const { return info_; }

    // Measures the client area into ClientWidth and ClientHeight and draws
    // the whole picture into the backing bitmap (and on the recorder, when
    // one is set). Nothing at all while the window is frozen.
    void redraw();
    // Fits zoom and offsets to the client area, and the vector scale at the
    // first fit, so that the whole picture lies in the kind's free boxes with
    // readable arrows. The opener calls it once the window is shown; size
    // events repeat it until the user zooms or pans.
    void fitToClient();
    bool fitsOnResize() const { return autoFit_; }
    // The extent the last redraw mapped.
    const PictureExtent& drawnExtent() const { return drawn_; }
    // Number of redraws so far.
    long redrawCount() const { return redraws_; }
    // Every later redraw also draws on canvas (null: none); for tests.
    void setRecorder(Canvas* canvas) { recorder_ = canvas; }
    const BackingStore& backing() const { return backing_; }
    // The timer this window starts and stops: its own, or its kind's.
    RefreshTimer* refreshTimer() const;

    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnUpdateWindow(wxCommandEvent& event);
    void OnEnlarge(wxCommandEvent& event);
    void OnShrink(wxCommandEvent& event);
    void OnMoveLeft(wxCommandEvent& event);
    void OnMoveRight(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnShowGrid(wxCommandEvent& event);
    void OnHideGrid(wxCommandEvent& event);
    void OnShowVectors(wxCommandEvent& event);
    void OnHideVectors(wxCommandEvent& event);
    void OnVectorEnlarge(wxCommandEvent& event);
    void OnVectorShrink(wxCommandEvent& event);
    void OnUpdate1s(wxCommandEvent& event);
    void OnUpdate10s(wxCommandEvent& event);
    void OnUpdate100s(wxCommandEvent& event);
    void OnStopUpdates(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    // "&Save 2D ParaView file": what the main window's "Save paraview2d" does
    // (the plan view of block 1, its file named in the status line).
    void OnSaveParaview2d(wxCommandEvent& event);

protected:
    // The frame at (300, 100), outer size 600 x 500, resizable, without a
    // close box; the members of ViewState at their starting values.
    ViewFrame(const ViewKindInfo& info, const wxString& title, int slot);

    // Appends the menus in order and sets the menu bar; the last step of a
    // kind's construction (redraws do nothing before it).
    void buildMenus(const std::vector<ViewMenu>& menus);

    // The kind's picture on W x H pixels; returns what it mapped.
    virtual PictureExtent draw(Canvas& canvas, int W, int H) = 0;
    // What of the grid the kind's picture needs; without it the window says
    // that there is no grid, and fits the picture when the grid comes.
    virtual GridNeed gridNeed() const { return GridNeed::Cells; }
    // The vertical exaggeration a stretching fit sets.
    virtual void setFittedVertical(double) {}
    // A zoom or pan by the user: size events keep the user's view from now on.
    void keepUserView() { autoFit_ = fitPending_ = false; }
    // A frozen window ignores every redraw (size events and ticks included).
    virtual bool frozen() const { return false; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnClose(wxCloseEvent& event);
    // Zoom by k about the centre of the last measured area; kMinus1 is k - 1
    // as the literal 0.2 or -0.2 (1.2 - 1 in doubles lies just below 0.2 and
    // would truncate one pixel short).
    void zoom(double k, double kMinus1);
    // The kind's picture, or the notice that the case has no grid for it.
    PictureExtent drawPicture(Canvas& canvas);
    void startUpdates(int milliseconds);
    // Leaves the kind's table and drops the timer this window uses.
    void leave();

    const ViewKindInfo& info_;
    bool ready_ = false;  // set by buildMenus: size events before it draw nothing
    RefreshTimer* ViewTimer = nullptr;  // own timer of the kinds without a class timer
    BackingStore backing_;
    long redraws_ = 0;
    PictureExtent drawn_;
    bool autoFit_ = false;
    bool fitPending_ = false;  // opened without a picture: fit the first one drawn
    bool vectorsFitted_ = false;
    Canvas* recorder_ = nullptr;
    MenuKeyRouter keys_{this, {ID_VIEW_LEFT, ID_VIEW_RIGHT, ID_VIEW_UP, ID_VIEW_DOWN}};  // the menus' keys

    wxDECLARE_EVENT_TABLE();
};

// Window-table access for a kind's ViewKindInfo.
template <class Frame, Frame* (&Table)[WindowSlots]>
ViewFrame* slotWindowOf(int slot) {
    return slot >= 0 && slot < WindowSlots ? Table[slot] : nullptr;
}
template <class Frame, Frame* (&Table)[WindowSlots]>
void setSlotOf(int slot, ViewFrame* window) {
    if (slot >= 0 && slot < WindowSlots) Table[slot] = static_cast<Frame*>(window);
}
