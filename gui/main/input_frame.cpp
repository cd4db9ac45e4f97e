#include "gui/main/input_frame.h"

#include "gui/main/grid_editor_frame.h"
#include "gui/main/kobru_frame.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>

InputFrame::InputFrame(const wxString& title, const wxString& windowName, const wxSize& client)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, windowName) {
    SetClientSize(client);
}

wxStaticText* InputFrame::label(const char* text, int x, int y, const char* name, wxSize size) {
    return new wxStaticText(this, wxID_ANY, text, wxPoint(x, y), size, 0, name);
}

wxTextCtrl* InputFrame::field(int x, int y, const wxString& text, const char* name) {
    return new wxTextCtrl(this, wxID_ANY, text, wxPoint(x, y), wxDefaultSize, 0, wxDefaultValidator, name);
}

wxButton* InputFrame::button(long id, const char* text, int x, int y, const char* name) {
    return new wxButton(this, id, text, wxPoint(x, y), wxDefaultSize, 0, wxDefaultValidator, name);
}

namespace {

constexpr int LabelGap = 4;     // between a label's text and its control
constexpr int FrameMargin = 4;  // between a label and the frame's left edge

bool sameRow(const wxRect& a, const wxRect& b) { return a.y < b.y + b.height && b.y < a.y + a.height; }

// The nearest control right of the label in its row, or none.
wxWindow* controlBeside(wxWindow* frame, wxWindow* label) {
    const wxRect r = label->GetRect();
    wxWindow* nearest = nullptr;
    for (wxWindow* w : frame->GetChildren()) {
        if (w == label || dynamic_cast<wxStaticText*>(w)) continue;
        const wxRect c = w->GetRect();
        if (sameRow(r, c) && c.x > r.x && (!nearest || c.x < nearest->GetPosition().x)) nearest = w;
    }
    return nearest;
}

}  // namespace

void keepLabelsClear(wxWindow* frame) {
    // The right edge the frame must hold: of every label, and of every
    // control that had to move.
    int rightmost = 0;
    for (wxWindow* w : frame->GetChildren()) {
        auto* text = dynamic_cast<wxStaticText*>(w);
        if (!text) continue;
        const wxSize best = text->GetBestSize();
        wxRect r = text->GetRect();
        if (r.width < best.x || r.height < best.y) {
            r.width = std::max(r.width, best.x);
            r.height = std::max(r.height, best.y);
            text->SetSize(r);
        }
        wxWindow* beside = controlBeside(frame, text);
        const int room = beside ? beside->GetPosition().x - LabelGap : 0;
        if (beside && r.x + r.width > room) {
            r.x = std::max(FrameMargin, room - r.width);
            text->Move(r.x, r.y);
            const int shortfall = r.x + r.width - room;
            // No room left of the control: the controls of the row move right.
            if (shortfall > 0)
                for (wxWindow* c : frame->GetChildren()) {
                    const wxRect o = c->GetRect();
                    if (c == text || dynamic_cast<wxStaticText*>(c) || !sameRow(r, o) || o.x <= r.x) continue;
                    c->Move(o.x + shortfall, o.y);
                    rightmost = std::max(rightmost, o.x + shortfall + o.width);
                }
        }
        rightmost = std::max(rightmost, r.x + r.width);
    }
    // The frame grows to hold what widened or moved.
    wxSize client = frame->GetClientSize();
    if (rightmost + FrameMargin > client.x) {
        client.x = rightmost + FrameMargin;
        frame->SetClientSize(client);
    }
}

void redrawGridEditor() {
    if (GridEditorWindow) GridEditorWindow->DrawGridEditor();
}

wxString fieldNumberG(double v) {
    char s[64];
    std::snprintf(s, sizeof s, "%g", v);
    return wxString(s);
}

wxString fieldNumberLf(double v) {
    char s[400];
    std::snprintf(s, sizeof s, "%lf", v);
    return wxString(s);
}
