#include "gui/main/discharge_box.h"
#include "gui/main/input_frame.h"

#include "core/model/records.h"
#include "gui/common/wx_text.h"
#include "gui/main/editor_state.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>

// Defined before the event table, which reads them when it is built.
const long dischargeBox::ID_STATICTEXT1 = wxNewId();
const long dischargeBox::ID_STATICTEXT2 = wxNewId();
const long dischargeBox::ID_STATICTEXT3 = wxNewId();
const long dischargeBox::ID_TEXTCTRL1 = wxNewId();
const long dischargeBox::ID_CHECKBOX1 = wxNewId();
const long dischargeBox::ID_CHECKBOX2 = wxNewId();
const long dischargeBox::ID_CHECKBOX3 = wxNewId();
const long dischargeBox::ID_BUTTON1 = wxNewId();
const long dischargeBox::ID_BUTTON2 = wxNewId();

wxBEGIN_EVENT_TABLE(dischargeBox, wxFrame)
    EVT_BUTTON(dischargeBox::ID_BUTTON1, dischargeBox::OnOK)
    EVT_BUTTON(dischargeBox::ID_BUTTON2, dischargeBox::OnCancel)
    EVT_IDLE(dischargeBox::OnIdle)
wxEND_EVENT_TABLE()

namespace {
// lastlevel of a group that acts through the bed cell of each column only,
// and of one that acts over the whole column.
constexpr int BedCellOnly = 2;
constexpr int WholeColumn = 200;

bool validGroup(int g) { return g >= 1 && g < NoDischargeGroups; }
}  // namespace

int titleFittingWidth(wxWindow* frame, const wxString& title, int width) {
    // Window managers write titles in a bold face, often larger than the
    // window's own font, beside an icon and three buttons (about 130 pixels
    // with their margins): at 307 pixels "Give data for discharge group 3"
    // ended in "...".
    wxFont font = frame->GetFont();
    font.MakeBold();
    int w = 0, h = 0;
    frame->GetTextExtent(title, &w, &h, nullptr, nullptr, &font);
    return std::max(width, static_cast<int>(1.25 * w) + 130);
}

wxString dischargeBoxTitle(int g) {
    wxString title = "Give data for discharge group";
    if (validGroup(g)) title << " " << g;
    return title;
}

dischargeBox::dischargeBox(wxWindow* parent, wxWindowID id) {
    Create(parent, id, dischargeBoxTitle(CurrentDischargeGroup), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_FRAME_STYLE, "Give discharge data");
    titleGroup_ = CurrentDischargeGroup;
    SetClientSize(wxSize(titleFittingWidth(this, dischargeBoxTitle(NoDischargeGroups - 1), 307), 267));
    // "Only bed cell" shares the id of "Zero gradient".
    new wxStaticText(this, ID_STATICTEXT1, "Discharge (m3/s)", wxPoint(72, 42), wxDefaultSize, 0, "ID_STATICTEXT1");
    new wxStaticText(this, ID_STATICTEXT2, "Inflow", wxPoint(72, 82), wxDefaultSize, 0, "ID_STATICTEXT2");
    new wxStaticText(this, ID_STATICTEXT3, "Zero gradient", wxPoint(72, 130), wxDefaultSize, 0, "ID_STATICTEXT3");
    new wxStaticText(this, ID_STATICTEXT3, "Only bed cell", wxPoint(72, 170), wxDefaultSize, 0, "ID_STATICTEXT3");

    if (!DischargeGroups) ensureDischargeGroups();
    const int g = CurrentDischargeGroup;
    char value[64] = "";
    int inflow = 0, zero = 0, lastlevel = 0;
    if (validGroup(g)) {
        const DischargeGroup& d = DischargeGroups[g];
        std::snprintf(value, sizeof value, "%g", d.discharge * 0.001);
        inflow = d.inflow;
        zero = d.zerogradient;
        lastlevel = d.lastlevel;
    }
    DischargeText = new wxTextCtrl(this, ID_TEXTCTRL1, wx8(value), wxPoint(168, 42), wxDefaultSize, 0,
                                   wxDefaultValidator, "ID_TEXTCTRL1");
    InflowCheck = new wxCheckBox(this, ID_CHECKBOX1, " ", wxPoint(168, 82), wxDefaultSize, 0, wxDefaultValidator, " ");
    ZeroGradientCheck =
        new wxCheckBox(this, ID_CHECKBOX2, " ", wxPoint(168, 130), wxDefaultSize, 0, wxDefaultValidator, " ");
    BedCellCheck = new wxCheckBox(this, ID_CHECKBOX3, " ", wxPoint(168, 170), wxDefaultSize, 0, wxDefaultValidator, " ");
    new wxButton(this, ID_BUTTON1, "OK", wxPoint(40, 208), wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    new wxButton(this, ID_BUTTON2, "Cancel", wxPoint(184, 208), wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON2");

    InflowCheck->SetValue(inflow == 1);
    ZeroGradientCheck->SetValue(zero == 1);
    BedCellCheck->SetValue(lastlevel == BedCellOnly);
    keepLabelsClear(this);
}

void dischargeBox::OnOK(wxCommandEvent&) {
    const int g = CurrentDischargeGroup;
    if (!validGroup(g)) return;
    if (!DischargeGroups) ensureDischargeGroups();
    DischargeGroup& d = DischargeGroups[g];
    // A field that holds no finite number as typed ("1,5", "", "NA") is
    // refused in a box; the group stays as it was and the dialog open.
    double m3s = 0.0;
    if (!readFieldReal(DischargeText, "Discharge (m3/s)", m3s, this)) return;
    d.discharge = 1000.0 * m3s;
    d.inflow = InflowCheck->GetValue() ? 1 : 0;
    d.zerogradient = ZeroGradientCheck->GetValue() ? 1 : 0;
    d.lastlevel = BedCellCheck->GetValue() ? BedCellOnly : WholeColumn;
    markDischargeGroupEdited(g);
    Close(false);
}

// OK writes the group current at that moment: the title follows the editor's
// group choice, so that it always names the group OK writes.
void dischargeBox::OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (CurrentDischargeGroup == titleGroup_) return;
    titleGroup_ = CurrentDischargeGroup;
    SetTitle(dischargeBoxTitle(titleGroup_));
}

void dischargeBox::OnCancel(wxCommandEvent&) { Close(false); }
