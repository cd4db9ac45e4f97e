// The contour range dialog: the user types the range of the contour drawings
// or returns them to the automatic one. Modeless; it talks to the views only
// through ContourMin/ContourMax, the range mode of each kind and the window
// in slot 0 of each kind's table (the kinds are rows of one table, so a kind
// joins by adding its row).
#pragma once

#include <wx/frame.h>

class wxButton;
class wxStaticText;
class wxTextCtrl;

class contourBox : public wxFrame {
public:
    // id: the opening window's slot (no further use).
    contourBox(wxWindow* parent, wxWindowID id);

    // Waiting kinds (mode -1) go back to the automatic range; their slot-0
    // window redraws. Closes the dialog.
    void OnAutomatic(wxCommandEvent& event);
    // Stores the typed range (a field without a finite leading number gives
    // 0), redraws the slot-0 window of each waiting kind while it still waits,
    // then gives it the user range. Closes the dialog.
    void OnInterpolate(wxCommandEvent& event);
    // Every kind back to the automatic range, no redraw. Closes the dialog.
    void OnCancel(wxCommandEvent& event);

    static const long ID_TEXTCTRL1;
    static const long ID_TEXTCTRL2;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;
    static const long ID_BUTTON3;

private:
    wxTextCtrl* TextCtrl1;  // upper value
    wxTextCtrl* TextCtrl2;  // lower value
    wxStaticText* StaticText1;
    wxStaticText* StaticText2;
    wxButton* Button1;  // Automatic
    wxButton* Button2;  // Cancel
    wxButton* Button3;  // Interpolate

    wxDECLARE_EVENT_TABLE();
};
