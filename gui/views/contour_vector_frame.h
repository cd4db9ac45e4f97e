// The contour-vector map window: one variable of the case as contour lines
// in plan view with the horizontal velocity arrows on top, its shadings and
// vector options, on the shared view frame. The level (shared with the
// contour maps), the block choice, the range mode and one refresh timer
// (ContourVectorTimer) are shared by all contour-vector windows.
//
// A Variable item acts only while its data exist (variableAvailable; greyed
// otherwise), and "Block2" only on a grid of two blocks or more, as in the
// contour map. A window opens with its picture: the water level's contours
// under the velocity arrows.
//
// The key s is the accelerator of both "Vector shrink\ts" and "Stop
// automatic updates \ts"; the menus are built left to right, so on GTK the
// first one appended, Vector shrink, is the one the key fires.
#pragma once

#include "gui/views/contour_vector_map.h"
#include "gui/views/view_frame.h"

enum ContourVectorMenuId {
    ID_CVECTOR_CHANGE_COLOUR = 2984,
    ID_CVECTOR_COLOURSHADE = 2985,
    ID_CVECTOR_VECTOR_COLOUR = 1402,
    ID_CVECTOR_VECTOR_THICKNESS = 1403,
    ID_CVECTOR_VECTOR_INTERVAL = 1404,
    ID_CVECTOR_VECTOR_LEVEL = 1405,
};

// One Variable item of the window.
struct ContourVectorVariableItem {
    const char* label;
    int id;
    char letter;
};
extern const ContourVectorVariableItem ContourVectorVariableItems[];
extern const int ContourVectorVariableItemCount;

// "Colourshade": with F 404 on and off by the bed-change history (0, 1);
// else with F 236 the cycle 0, 2, 3; else 0.
int nextShadeMode(int shadeMode);

class ContourVectorFrame : public ViewFrame, public ContourVectorOptions {
public:
    // Sets ContourVectorRangeMode to 0 and ContourVectorBlock to 1 for every
    // contour-vector map (the block records' shown flags stay); draws once.
    ContourVectorFrame(const wxString& title, int slot);

    void DrawContourVectorMap() { redraw(); }

    void OnBlock1(wxCommandEvent& event);
    void OnBlock2(wxCommandEvent& event);
    void OnValues(wxCommandEvent& event);
    void OnChangeColour(wxCommandEvent& event);
    void OnColourshade(wxCommandEvent& event);
    void OnLineThickness(wxCommandEvent& event);
    void OnVariable(wxCommandEvent& event);
    // An item whose data are missing is greyed.
    void OnUpdateVariable(wxUpdateUIEvent& event);
    void OnVectorColour(wxCommandEvent& event);
    void OnVectorThickness(wxCommandEvent& event);
    void OnVectorInterval(wxCommandEvent& event);
    void OnVectorLevel(wxCommandEvent& event);
    void OnLevel(wxCommandEvent& event);

protected:
    PictureExtent draw(Canvas& canvas, int W, int H) override;
    // The levels of the blocks' nodes draw without cells (the arrows need them).
    GridNeed gridNeed() const override { return GridNeed::Blocks; }

private:
    wxDECLARE_EVENT_TABLE();
};
