// "Give coordinates in meters": coordinates and levels of one grid point,
// shown (the pick, or Get for a point of block 1) and set by OK, which also
// makes a point on block 1's outline a fixpoint.
#pragma once

#include "gui/main/input_frame.h"

class coordinateBox : public InputFrame {
public:
    coordinateBox();

    void OnOK(wxCommandEvent& event);
    void OnGet(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    static const long ID_BUTTON1;  // OK
    static const long ID_BUTTON2;  // Cancel
    static const long ID_BUTTON3;  // Get

    wxTextCtrl* X;
    wxTextCtrl* Y;
    wxTextCtrl* Top;
    wxTextCtrl* Bed;
    wxTextCtrl* I;
    wxTextCtrl* J;

private:
    wxDECLARE_EVENT_TABLE();
};

coordinateBox* openCoordinateBox();
