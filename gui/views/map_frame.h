// The plan-view window: the plan view of the grid with its Grid, Numbers and
// Level menus on the shared view frame; one refresh timer per window.
//
// Single-key accelerators shared by several items fire the item appended
// first (menus are built in menu-bar order): "s" is Vector "Shrink\ts", not
// Numbers "Slide\ts" nor "Stop automatic updates\ts". GTK takes no plain
// arrow key as an accelerator: the Move items keep only their text there and
// the shared frame routes the arrow keys to them.
#pragma once

#include "gui/views/plan_view.h"
#include "gui/views/view_frame.h"

enum MapMenuId {
    ID_MAP_BLOCK1 = 1140,
    ID_MAP_BLOCK2 = 1141,
    ID_MAP_BLOCK3 = 1142,
    ID_MAP_ALL_BLOCKS = 1238,
    ID_MAP_THICK_THIN = 1200,
    ID_MAP_NUMBERS_NONE = 1160,
    ID_MAP_NUMBERS_SLIDE = 1163,
    ID_MAP_NUMBERS_CELLS = 1161,
    ID_MAP_NUMBERS_BED = 1162,
    ID_MAP_NUMBERS_PRESSURE = 1164,
    ID_MAP_NUMBERS_SURFACE_CHANGE = 1166,
    ID_MAP_NUMBERS_RUTE = 1165,
    ID_MAP_NUMBERS_TRACER = 3104,
    ID_MAP_LEVEL_BED = 10204,
    ID_MAP_LEVEL_SURFACE = 10205,
    ID_MAP_LEVEL_UP = 10206,
    ID_MAP_LEVEL_DOWN = 10207,
};

class MapFrame : public ViewFrame, public PlanViewOptions {
public:
    // Sets MapBlock to 1 for every plan view. The Numbers items "Slide",
    // "Rute" and "Tracer" exist only when F 236, F 371 or F 433 enable them now.
    MapFrame(const wxString& title, int slot);

    void DrawPlanView() { redraw(); }

    void OnBlock1(wxCommandEvent& event);
    void OnBlock2(wxCommandEvent& event);
    void OnBlock3(wxCommandEvent& event);
    void OnAllBlocks(wxCommandEvent& event);
    void OnThickThin(wxCommandEvent& event);
    void OnNumbersNone(wxCommandEvent& event);
    void OnNumbersSlide(wxCommandEvent& event);
    void OnNumbersCells(wxCommandEvent& event);
    void OnNumbersBed(wxCommandEvent& event);
    void OnNumbersPressure(wxCommandEvent& event);
    void OnNumbersSurfaceChange(wxCommandEvent& event);
    void OnNumbersRute(wxCommandEvent& event);
    void OnNumbersTracer(wxCommandEvent& event);
    void OnLevelBed(wxCommandEvent& event);
    void OnLevelSurface(wxCommandEvent& event);
    void OnLevelUp(wxCommandEvent& event);
    void OnLevelDown(wxCommandEvent& event);

protected:
    PictureExtent draw(Canvas& canvas, int W, int H) override;

private:
    void setNumberMode(int mode);

    wxDECLARE_EVENT_TABLE();
};
