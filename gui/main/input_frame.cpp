#include "gui/main/input_frame.h"

#include "gui/main/grid_editor_frame.h"
#include "gui/main/kobru_frame.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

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
