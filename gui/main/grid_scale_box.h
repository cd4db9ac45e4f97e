// "Give grid size (2D)" (window "Give max and min levels"): the limits of the
// geodata colour scale. OK switches to them, Cancel back to the automatic scale.
#pragma once

#include "gui/main/input_frame.h"

class gridScaleBox : public InputFrame {
public:
    gridScaleBox();

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    static const long ID_BUTTON1;  // OK
    static const long ID_BUTTON2;  // Cancel

    wxTextCtrl* MaxLevel;
    wxTextCtrl* MinLevel;

private:
    wxDECLARE_EVENT_TABLE();
};

gridScaleBox* openGridScaleBox();
