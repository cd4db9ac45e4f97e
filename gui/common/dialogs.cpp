// A box that only tells (an OK button alone) is a dialog of our own: its text
// sits in a read-only field that scrolls, and the dialog can be resized, so
// that a run's whole end (a divergence's report runs to forty lines) can be
// read, and copied; the toolkit's message box cut such texts at the screen's
// edge. Questions stay the toolkit's message boxes.
#include "gui/common/dialogs.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>

namespace {
class NoticeDialog : public wxDialog {
public:
    NoticeDialog(wxWindow* parent, const wxString& message, const wxString& caption)
        : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        text_ = new wxTextCtrl(this, wxID_ANY, message, wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
        column->Add(text_, 1, wxEXPAND | wxALL, 10);
        ok_ = new wxButton(this, wxID_OK, "OK");
        column->Add(ok_, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
        SetSizer(column);
        // Wide enough for a log line to wrap a few times; as tall as the
        // text asks, within two thirds of the screen, which scrolls beyond.
        const int display = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
        const wxRect screen = wxDisplay(static_cast<unsigned>(display == wxNOT_FOUND ? 0 : display)).GetClientArea();
        const int width = std::min(640, screen.width * 9 / 10);
        int lines = 1;
        int used = 0;
        const int perLine = 80;
        for (const wxUniChar c : message) {
            if (c == '\n' || ++used > perLine) {
                ++lines;
                used = 0;
            }
        }
        const int lineHeight = text_->GetCharHeight();
        const int height = std::min(screen.height * 2 / 3, std::max(160, (lines + 2) * lineHeight + 70));
        SetSize(width, height);
        SetMinSize(wxSize(320, 160));
        CentreOnScreen();
        SetEscapeId(wxID_OK);
        SetAffirmativeId(wxID_OK);
        ok_->SetDefault();
        ok_->SetFocus();
        Bind(wxEVT_CHAR_HOOK, &NoticeDialog::onKey, this);
    }

private:
    // Return or Escape closes the box wherever the focus is (the text field
    // takes Return for itself otherwise).
    void onKey(wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (event.GetModifiers() == wxMOD_NONE &&
            (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE)) {
            EndModal(wxID_OK);
            return;
        }
        event.Skip();
    }

    wxTextCtrl* text_;
    wxButton* ok_;
};

class ToolkitDialogs : public DialogService {
public:
    int messageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) override {
        if ((style & (wxYES_NO | wxCANCEL)) == 0) {
            // On the heap: a parent that goes while the box is up takes its
            // child with it.
            wxWeakRef<NoticeDialog> box(new NoticeDialog(parent, message, caption));
            box->ShowModal();
            if (box) box->Destroy();
            return wxOK;
        }
        return wxMessageBox(message, caption, style, parent);
    }
};

ToolkitDialogs toolkitDialogs;
DialogService* current = &toolkitDialogs;
}  // namespace

DialogService& dialogs() { return *current; }

void setDialogService(DialogService* service) { current = service ? service : &toolkitDialogs; }
