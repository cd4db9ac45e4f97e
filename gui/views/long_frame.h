// The longitudinal profile window: a vertical section along grid line
// j = P 3 (2nd integer), with its Variable, Profile and Scale items, the bed
// layers and "Stop refreshing window"; one refresh timer for the whole kind.
//
// Shared accelerators fire the item appended first (menus in menu-bar
// order): "e" is Vector "Enlarge\te", "s" Vector "Shrink\ts", and "r"
// "Water defect\tr" rather than "Porosity\tr".
#pragma once

#include "gui/views/section_view.h"
#include "gui/views/view_frame.h"

#include <vector>

enum LongMenuId {
    ID_SECTION_FILL = 1211,
    ID_LONG_SHOW_BED = 1212,
    ID_SECTION_HIGHER = 1099,
    ID_SECTION_LOWER = 1098,
    ID_LONG_THINNER = 1213,
    ID_LONG_THICKER = 1214,
    ID_SECTION_NEXT = 1142,
    ID_SECTION_PREVIOUS = 1143,
    ID_LONG_STOP_REFRESHING = 10317,
    ID_VARIABLE_PRESSURE = 2806,
    ID_VARIABLE_WATER_DEFECT = 2285,
    ID_VARIABLE_HORIZONTAL = 2804,
    ID_VARIABLE_VERTICAL = 2805,
    ID_VARIABLE_DIFFUSION = 2807,
    ID_VARIABLE_CONCENTRATION = 3000,
    ID_VARIABLE_KINETIC = 2808,
    ID_VARIABLE_EPSILON = 2809,
    ID_VARIABLE_POROSITY = 3106,
};

class LongFrame : public ViewFrame, public SectionOptions {
public:
    // Sets LongBlock to 1 and LongRangeMode to 0 for every profile window,
    // and draws once.
    LongFrame(const wxString& title, int slot);

    void DrawLongProfile() { redraw(); }

    int RefreshStopped = 0;  // 1: every redraw draws nothing

    void OnFill(wxCommandEvent& event);
    void OnShowBed(wxCommandEvent& event);
    void OnBlock1(wxCommandEvent& event);
    void OnBlock2(wxCommandEvent& event);
    void OnHigher(wxCommandEvent& event);
    void OnLower(wxCommandEvent& event);
    void OnThinner(wxCommandEvent& event);
    void OnThicker(wxCommandEvent& event);
    void OnValues(wxCommandEvent& event);
    void OnVariable(wxCommandEvent& event);
    // A Variable item whose array the case lacks is greyed.
    void OnUpdateVariable(wxUpdateUIEvent& event);
    void OnNextProfile(wxCommandEvent& event);
    void OnPreviousProfile(wxCommandEvent& event);
    void OnStopRefreshing(wxCommandEvent& event);

protected:
    PictureExtent draw(Canvas& canvas, int W, int H) override;
    void setFittedVertical(double vertical) override { VerticalScale = vertical; }
    bool frozen() const override { return RefreshStopped == 1; }

private:
    std::vector<double> ProfileDistance;  // cumulative distances by i, sized to the grid once

    wxDECLARE_EVENT_TABLE();
};
