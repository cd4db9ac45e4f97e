// Input frame for the discharge and the flags of the discharge group being
// edited. It shows the group current when it was built and writes into the
// group current at OK, which its title names ("Give data for discharge group
// 3"); it lives on its own, also after the editor closes. OK marks the group
// as edited by the user (core/model/records.h).
#pragma once

#include <wx/frame.h>

class wxCheckBox;
class wxIdleEvent;
class wxTextCtrl;

// The dialog's title for group g: "Give data for discharge group" and the
// group's number.
wxString dischargeBoxTitle(int g);

// The client width, at least width, at which a window manager's title bar
// shows title whole beside its icon and buttons.
int titleFittingWidth(wxWindow* frame, const wxString& title, int width);

class dischargeBox : public wxFrame {
public:
    dischargeBox(wxWindow* parent, wxWindowID id = wxID_ANY);

    wxTextCtrl* DischargeText;
    wxCheckBox* InflowCheck;
    wxCheckBox* ZeroGradientCheck;
    wxCheckBox* BedCellCheck;

    // Control ids, drawn from the toolkit's generator at start-up.
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL1;
    static const long ID_CHECKBOX1;
    static const long ID_CHECKBOX2;
    static const long ID_CHECKBOX3;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);

private:
    int titleGroup_ = 0;
    wxDECLARE_EVENT_TABLE();
};
