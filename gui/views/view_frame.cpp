/*
 * Keeps a view window's picture in step with menu commands, size changes and timer ticks. Handlers
 * change the zoom, offsets or show flags and call redraw, which measures the client area, lets the
 * kind draw into the backing store and keeps the extent it mapped. fitToClient turns that extent
 * into zoom and offsets, until a zoom or pan by the user ends the automatic fitting. Nothing is
 * drawn before buildMenus has run, and closing gives back the window's slot and timer.
 */
#include "gui/views/view_frame.h"

#include "gui/common/wx_canvas.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/menu.h>

wxBEGIN_EVENT_TABLE(ViewFrame, wxFrame)
    EVT_MENU(ID_VIEW_QUIT, ViewFrame::OnQuit)
    EVT_MENU(ID_VIEW_SAVE_PARAVIEW2D, ViewFrame::OnSaveParaview2d)
    EVT_MENU(ID_VIEW_GRID_SHOW, ViewFrame::OnShowGrid)
    EVT_MENU(ID_VIEW_GRID_HIDE, ViewFrame::OnHideGrid)
    EVT_MENU(ID_VIEW_ENLARGE, ViewFrame::OnEnlarge)
    EVT_MENU(ID_VIEW_SHRINK, ViewFrame::OnShrink)
    EVT_MENU(ID_VIEW_LEFT, ViewFrame::OnMoveLeft)
    EVT_MENU(ID_VIEW_RIGHT, ViewFrame::OnMoveRight)
    EVT_MENU(ID_VIEW_UP, ViewFrame::OnMoveUp)
    EVT_MENU(ID_VIEW_DOWN, ViewFrame::OnMoveDown)
    EVT_MENU(ID_VIEW_VECTOR_SHOW, ViewFrame::OnShowVectors)
    EVT_MENU(ID_VIEW_VECTOR_HIDE, ViewFrame::OnHideVectors)
    EVT_MENU(ID_VIEW_VECTOR_ENLARGE, ViewFrame::OnVectorEnlarge)
    EVT_MENU(ID_VIEW_VECTOR_SHRINK, ViewFrame::OnVectorShrink)
    EVT_MENU(ID_VIEW_UPDATE_WINDOW, ViewFrame::OnUpdateWindow)
    EVT_MENU(ID_VIEW_UPDATE_1S, ViewFrame::OnUpdate1s)
    EVT_MENU(ID_VIEW_UPDATE_10S, ViewFrame::OnUpdate10s)
    EVT_MENU(ID_VIEW_UPDATE_100S, ViewFrame::OnUpdate100s)
    EVT_MENU(ID_VIEW_STOP_UPDATES, ViewFrame::OnStopUpdates)
    EVT_SIZE(ViewFrame::OnSize)
    EVT_TIMER(RefreshTimerId, ViewFrame::OnTimer)
    EVT_PAINT(ViewFrame::OnPaint)
    EVT_CLOSE(ViewFrame::OnClose)
wxEND_EVENT_TABLE()

PlaceKey viewPlaceKey(ViewKind kind) {
    switch (kind) {
        case ViewKind::Map: return PlaceKey::PlanView;
        case ViewKind::ContourMap: return PlaceKey::ContourMap;
        case ViewKind::ContourVector: return PlaceKey::ContourVectorMap;
        case ViewKind::Long: return PlaceKey::LongProfile;
        case ViewKind::Profile: return PlaceKey::CrossSection;
    }
    return PlaceKey::PlanView;
}

ViewFrame::ViewFrame(const ViewKindInfo& info, const wxString& title, int slot)
    : wxFrame(nullptr, wxID_ANY, title, wxPoint(300, 100), wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL),
      info_(info) {
    SlotIndex = slot;
    OffsetY = info.initialOffsetY;
    GridShown = info.initialGridShown;
    // This can raise a size event while the derived part does not exist yet; ready_ is still false
    // then, which keeps redraw from reaching the pure virtual draw.
    SetSize(wxSize(600, 500));
}

ViewFrame::~ViewFrame() {
    // The main window's Quit destroys views without their "&Quit": the slot
    // and the timers this window owns must not outlive it.
    if (info_.slotWindow && info_.slotWindow(SlotIndex) == this) info_.setSlot(SlotIndex, nullptr);
    deleteRefreshTimer(ViewTimer);
    // Here the shared timer goes only if this window owns it, so destroying another window of the
    // kind leaves it running; leave() drops it regardless of the owner.
    if (info_.classTimer && *info_.classTimer && (*info_.classTimer)->ownerWindow() == this)
        deleteRefreshTimer(*info_.classTimer);
}

void ViewFrame::buildMenus(const std::vector<ViewMenu>& menus) {
    wxMenuBar* bar = new wxMenuBar();
    WindowMenuKeys keys;
    for (const ViewMenu& m : menus) {
        wxMenu* menu = new wxMenu();
        for (const ViewMenuItem& item : m.items) menu->Append(item.id, keys.label(item.label), wxString(), wxITEM_NORMAL);
        bar->Append(menu, m.title);
    }
    SetMenuBar(bar);
    keys_.learnMenuKeys();
    ready_ = true;
}

RefreshTimer* ViewFrame::refreshTimer() const { return info_.classTimer ? *info_.classTimer : ViewTimer; }

void ViewFrame::redraw() {
    if (!ready_ || frozen()) return;
    {
        BackingDraw target(*this, backing_);
        const wxSize client = GetClientSize();
        ClientWidth = client.x;
        ClientHeight = client.y;
        WxCanvas canvas(target.dc());
        drawn_ = drawPicture(canvas);
    }
    if (recorder_) drawPicture(*recorder_);
    ++redraws_;
    // fitToClient clears fitPending_ before it calls redraw again, so this nesting ends after one
    // level.
    if (fitPending_ && drawn_.valid) fitToClient();
}

PictureExtent ViewFrame::drawPicture(Canvas& canvas) {
    if (const char* missing = missingGrid(gridNeed())) return drawNoGrid(canvas, ClientWidth, ClientHeight, missing);
    return draw(canvas, ClientWidth, ClientHeight);
}

void ViewFrame::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    backing_.paintTo(dc);
}

// Draws twice: the first redraw finds the extent at the current client size, the second shows the
// picture with the zoom and offsets computed from it. Without a valid extent the fit stays
// pending, and the first redraw that maps something starts it again.
void ViewFrame::fitToClient() {
    fitPending_ = false;
    redraw();
    if (!ready_ || frozen() || !info_.freeBoxes) return;
    if (!drawn_.valid) {
        fitPending_ = true;
        return;
    }
    // Until the window system has given the window its size, size events
    // fit again; so they do after it, until the user zooms or pans.
    autoFit_ = true;
    if (ClientWidth < 200 || ClientHeight < 200) return;
    const ViewFit fit =
        fitPicture(drawn_, ClientHeight, info_.freeBoxes(ClientWidth, ClientHeight), info_.stretchesVertically);
    MapZoom = fit.zoom;
    OffsetX = fit.offsetX;
    OffsetY = fit.offsetY;
    if (info_.stretchesVertically) setFittedVertical(fit.vertical);
    // The user's own vector scale stays once the window is open.
    if (!vectorsFitted_) VectorScale = fit.vectorScale;
    vectorsFitted_ = true;
    autoFit_ = true;
    redraw();
}

void ViewFrame::OnSize(wxSizeEvent&) {
    if (autoFit_)
        fitToClient();
    else
        redraw();
}

void ViewFrame::OnTimer(wxTimerEvent&) { redraw(); }

void ViewFrame::OnUpdateWindow(wxCommandEvent&) { redraw(); }

// Scales the distance of the offsets from the middle of the client area. With OffsetX 100 in a
// width of 600, enlarging gives 100 + 0.2 * (100 - 300) = 60; a point 200 pixels right of the
// offset, at 300, moves to 60 + 240 = 300 and so stays in the centre.
void ViewFrame::zoom(double k, double kMinus1) {
    keepUserView();
    MapZoom *= k;
    if (!info_.zoomKeepsOffsets) {
        OffsetX = static_cast<int>(OffsetX + kMinus1 * (OffsetX - ClientWidth / 2));
        OffsetY = static_cast<int>(OffsetY + kMinus1 * (OffsetY - ClientHeight / 2));
    }
    redraw();
}

void ViewFrame::OnEnlarge(wxCommandEvent&) { zoom(1.2, 0.2); }

// Shrinking does not undo one enlargement: 1.2 * 0.8 leaves a zoom of 0.96.
void ViewFrame::OnShrink(wxCommandEvent&) { zoom(0.8, -0.2); }

void ViewFrame::OnMoveLeft(wxCommandEvent&) {
    keepUserView();
    OffsetX -= info_.panStep;
    redraw();
}

void ViewFrame::OnMoveRight(wxCommandEvent&) {
    keepUserView();
    OffsetX += info_.panStep;
    redraw();
}

void ViewFrame::OnMoveUp(wxCommandEvent&) {
    keepUserView();
    // OffsetY is measured from the bottom edge, so a larger value moves the picture up.
    OffsetY += info_.panStep;
    redraw();
}

void ViewFrame::OnMoveDown(wxCommandEvent&) {
    keepUserView();
    OffsetY -= info_.panStep;
    redraw();
}

void ViewFrame::OnShowGrid(wxCommandEvent&) {
    GridShown = 1;
    redraw();
}

void ViewFrame::OnHideGrid(wxCommandEvent&) {
    GridShown = 0;
    redraw();
}

void ViewFrame::OnShowVectors(wxCommandEvent&) {
    VectorsShown = 1;
    redraw();
}

void ViewFrame::OnHideVectors(wxCommandEvent&) {
    VectorsShown = 0;
    redraw();
}

void ViewFrame::OnVectorEnlarge(wxCommandEvent&) {
    VectorScale *= 1.3;
    redraw();
}

void ViewFrame::OnVectorShrink(wxCommandEvent&) {
    VectorScale *= 0.8;
    redraw();
}

void ViewFrame::startUpdates(int milliseconds) {
    // A reference to the pointer itself, so that a timer stored through it is seen by all windows
    // of the kind, or by the destructor when the window has its own.
    RefreshTimer*& holder = info_.classTimer ? *info_.classTimer : ViewTimer;
    startRefreshTimer(holder, this, RefreshTimerId, milliseconds);
}

void ViewFrame::OnUpdate1s(wxCommandEvent&) { startUpdates(1000); }

void ViewFrame::OnUpdate10s(wxCommandEvent&) { startUpdates(10000); }

void ViewFrame::OnUpdate100s(wxCommandEvent&) { startUpdates(100000); }

void ViewFrame::OnStopUpdates(wxCommandEvent&) { stopRefreshTimer(refreshTimer()); }

void ViewFrame::leave() {
    // The comparison matters because Destroy may delete the frame later: by the time the
    // destructor repeats this test, a new window can already hold the slot and must keep it.
    if (info_.slotWindow && info_.slotWindow(SlotIndex) == this) info_.setSlot(SlotIndex, nullptr);
    // A class timer ends for the whole kind, whichever window quits.
    deleteRefreshTimer(info_.classTimer ? *info_.classTimer : ViewTimer);
}

// Close sends a close event, so the menu item takes the same path through OnClose as a request
// from the window system.
void ViewFrame::OnQuit(wxCommandEvent&) { Close(true); }

void ViewFrame::OnSaveParaview2d(wxCommandEvent& event) {
    if (KOBRUFrame* main = wxTheApp ? dynamic_cast<KOBRUFrame*>(wxTheApp->GetTopWindow()) : nullptr)
        main->OnSaveParaview2d(event);
}

// The frame has no close box, but the window system can still ask it to
// close; that is the same as "&Quit".
void ViewFrame::OnClose(wxCloseEvent&) {
    // The place is read while the frame still exists, and leave() runs before Destroy so that the
    // slot is free and the timer gone at once, even if the deletion is delayed.
    rememberClosedFrame(*this, viewPlaceKey(info_.kind));
    leave();
    Destroy();
}
