// "Give level in meters": the level of geodata points added with the mouse,
// also the new water level of "3D grid". Its OK switches the adding on.
#pragma once

#include "gui/main/input_frame.h"

class geodataBox : public InputFrame {
public:
    geodataBox();

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    static const long ID_BUTTON1;  // OK
    static const long ID_BUTTON2;  // Cancel

    wxTextCtrl* Level;

private:
    wxDECLARE_EVENT_TABLE();
};

geodataBox* openGeodataBox();
