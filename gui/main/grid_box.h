// "Give grid size (2D)": the size and water level of a new block, which its
// OK appends and lays out over the geodata extent.
#pragma once

#include "gui/main/input_frame.h"

class gridBox : public InputFrame {
public:
    gridBox();

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    static const long ID_BUTTON1;  // OK
    static const long ID_BUTTON2;  // Cancel

    wxTextCtrl* CrossSections;
    wxTextCtrl* Points;
    wxTextCtrl* WaterLevel;

private:
    wxDECLARE_EVENT_TABLE();
};

gridBox* openGridBox();
