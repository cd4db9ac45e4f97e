// What the grid editor's small input frames share: a top-level frame without
// a parent in the default style with a fixed client size, labels and fields
// at fixed client positions, and the redraw of the editor after a change.
#pragma once

#include <wx/frame.h>

class wxStaticText;
class wxTextCtrl;
class wxButton;

class InputFrame : public wxFrame {
protected:
    InputFrame(const wxString& title, const wxString& windowName, const wxSize& client);

    wxStaticText* label(const char* text, int x, int y, const char* name, wxSize size = wxDefaultSize);
    wxTextCtrl* field(int x, int y, const wxString& text, const char* name);
    wxButton* button(long id, const char* text, int x, int y, const char* name);
    // Frames close themselves when a button has done its work.
    void closeFrame() { Close(true); }
};

// Keeps every label of a frame readable at the user's font: a label cut by
// a fixed size is widened to its text, and one whose text would run under
// the control beside it moves left of that control (the control and the
// frame move right only where the frame has no room left of it). The
// frames call it once their controls exist.
void keepLabelsClear(wxWindow* frame);

// Redraws the grid editor when one is open.
void redrawGridEditor();

// "%g" and "%lf" texts of a number for the fields.
wxString fieldNumberG(double v);
wxString fieldNumberLf(double v);
