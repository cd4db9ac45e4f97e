// The cross-section window: a vertical section along grid line
// i = P 3 (1st integer), with its Variable and Section items, its own range
// mode, "Line thickness" and "No variable"; one refresh timer for the whole
// kind. Enlarge and Shrink keep the offsets: the picture grows about the
// start of the section at its lowest bed level.
#pragma once

#include "gui/views/long_frame.h"
#include "gui/views/section_view.h"
#include "gui/views/view_frame.h"

#include <vector>

enum ProfileMenuId {
    ID_PROFILE_LINE_THICKNESS = 2641,
    ID_VARIABLE_NONE = 2284,
};

class ProfileFrame : public ViewFrame, public SectionOptions {
public:
    // Sets ProfileBlock to 1 for every cross-section window; starts with the
    // grid and the pressure fill shown, and draws once.
    ProfileFrame(const wxString& title, int slot);

    void DrawCrossSection() { redraw(); }

    // 0: the window computes the range and stores it; -1 after "Values", for
    // good (the range dialog never serves a cross-section).
    int RangeMode = 0;

    void OnFill(wxCommandEvent& event);
    void OnLineThickness(wxCommandEvent& event);
    void OnBlock1(wxCommandEvent& event);
    void OnBlock2(wxCommandEvent& event);
    void OnHigher(wxCommandEvent& event);
    void OnLower(wxCommandEvent& event);
    void OnValues(wxCommandEvent& event);
    void OnVariable(wxCommandEvent& event);
    // A Variable item whose array the case lacks is greyed: it could not
    // change the picture.
    void OnUpdateVariable(wxUpdateUIEvent& event);
    void OnNoVariable(wxCommandEvent& event);
    void OnNextSection(wxCommandEvent& event);
    void OnPreviousSection(wxCommandEvent& event);

protected:
    PictureExtent draw(Canvas& canvas, int W, int H) override;

private:
    std::vector<double> ProfileDistance;  // cumulative distances by j, sized to the grid once

    wxDECLARE_EVENT_TABLE();
};
