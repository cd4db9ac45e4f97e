/*
 * Lets the user type one contour range shared by several kinds of drawing, or return them to the
 * automatic range. Each kind has its own mode, reached through a table of pointers: -1 waits for
 * an answer, 0 is automatic, 1 is the typed range. The fields start from the current global
 * limits; the buttons write modes and limits back, then destroy the window. Refused input changes
 * nothing and leaves it open.
 */
#include "gui/views/contour_box.h"

#include "gui/common/wx_text.h"
#include "gui/views/contour_range.h"
#include "gui/views/range_dialog.h"
#include "gui/views/view_kinds.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>

// The ids get their values at program start in order of definition, so they must stand above the
// event table, which reads them.
const long contourBox::ID_TEXTCTRL1 = wxNewId();
const long contourBox::ID_TEXTCTRL2 = wxNewId();
const long contourBox::ID_STATICTEXT1 = wxNewId();
const long contourBox::ID_STATICTEXT2 = wxNewId();
const long contourBox::ID_BUTTON1 = wxNewId();
const long contourBox::ID_BUTTON2 = wxNewId();
const long contourBox::ID_BUTTON3 = wxNewId();

wxBEGIN_EVENT_TABLE(contourBox, wxFrame)
    EVT_BUTTON(ID_BUTTON1, contourBox::OnAutomatic)
    EVT_BUTTON(ID_BUTTON2, contourBox::OnCancel)
    EVT_BUTTON(ID_BUTTON3, contourBox::OnInterpolate)
wxEND_EVENT_TABLE()

namespace {
// The kinds the dialog serves, in the order they are served.
struct RangeKind {
    // Points at the kind's global mode, so a write through it changes the state outside the
    // dialog.
    int* mode;
    ViewKind kind;
};
const RangeKind RangeKinds[] = {
    {&ContourMapRangeMode, ViewKind::ContourMap},
    {&LongRangeMode, ViewKind::Long},
    {&ContourVectorRangeMode, ViewKind::ContourVector},
};

// The dialog is modeless, so slot 0 may be empty by the time a button is pressed; a kind without a
// slot function is skipped too.
void redrawSlot0(ViewKind kind) {
    const ViewKindInfo& info = viewKindInfo(kind);
    if (!info.slotWindow) return;
    if (ViewFrame* w = info.slotWindow(0)) w->redraw();
}


std::string numberText(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Six significant digits: 1234.567 shows as 1234.57, and the field's text is what OnInterpolate
// reads back.
wxString formatG(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return wx8(text);
}
}  // namespace

contourBox::contourBox(wxWindow* parent, wxWindowID id)
    : wxFrame(parent, id, "Give contours in meters", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "Give contours") {
    SetClientSize(wxSize(307, 267));
    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, formatG(ContourMax), wxPoint(168, 72), wxDefaultSize, 0,
                               wxDefaultValidator, "ID_TEXTCTRL1");
    TextCtrl2 = new wxTextCtrl(this, ID_TEXTCTRL2, formatG(ContourMin), wxPoint(168, 112), wxDefaultSize, 0,
                               wxDefaultValidator, "ID_TEXTCTRL2");
    StaticText1 = new wxStaticText(this, ID_STATICTEXT1, "max. contour", wxPoint(72, 72), wxDefaultSize, 0,
                                   "ID_STATICTEXT1");
    StaticText2 = new wxStaticText(this, ID_STATICTEXT2, "min. contour", wxPoint(72, 112), wxDefaultSize, 0,
                                   "ID_STATICTEXT2");
    Button1 = new wxButton(this, ID_BUTTON1, "Automatic", wxPoint(40, 208), wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON1");
    Button2 = new wxButton(this, ID_BUTTON2, "Cancel", wxPoint(185, 208), wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON2");
    Button3 = new wxButton(this, ID_BUTTON3, "Interpolate", wxPoint(120, 160), wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON3");
}

void contourBox::OnAutomatic(wxCommandEvent&) {
    // The mode becomes 0 before the redraw, so the drawing already finds the automatic range.
    // Kinds at 0 or 1 are left alone.
    for (const RangeKind& k : RangeKinds)
        if (*k.mode == -1) {
            *k.mode = 0;
            redrawSlot0(k.kind);
        }
    Destroy();
}

// A range field that holds no finite number as typed ("0,36", ""), or a
// maximum not above the minimum, is refused in a box: the range stays as it
// was and the dialog open.
void contourBox::OnInterpolate(wxCommandEvent&) {
    double high = 0, low = 0;
    // The test stops at the first refused field, so a bad maximum does not bring up a second box
    // for the minimum. Both values stay in locals until all checks have passed.
    if (!readFieldReal(TextCtrl1, "max. contour", high, this) || !readFieldReal(TextCtrl2, "min. contour", low, this))
        return;
    // The contours are spread from the minimum up to the maximum: a range
    // that runs the other way (or has no width) draws no scale that means
    // anything.
    if (!(high > low)) {
        refuseInDialog("the maximum (" + numberText(high) + ") must lie above the minimum (" + numberText(low) +
                           "); the range stays as it was",
                       this);
        return;
    }
    // Stored ahead of the loop so that the redraws find the new limits; each waiting kind's mode
    // is still -1 during its redraw.
    ContourMax = high;
    ContourMin = low;
    for (const RangeKind& k : RangeKinds)
        if (*k.mode == -1) {
            redrawSlot0(k.kind);
            *k.mode = 1;
        }
    Destroy();
}

void contourBox::OnCancel(wxCommandEvent&) {
    // Also resets a kind already at 1, not just the waiting ones. ContourMax and ContourMin keep
    // their values and fill the fields of the next dialog.
    for (const RangeKind& k : RangeKinds) *k.mode = 0;
    Destroy();
}

// No pointer is kept: the frame has no parent and lives until it is destroyed, by a button handler
// for instance. A second call opens a second dialog on the same globals.
void openContourBox(int id) { (new contourBox(nullptr, id))->Show(true); }
