// Message boxes go through one service so that tests can answer them
// without a modal loop. A box that only tells (OK alone) is a dialog of its
// own that can be resized and whose text scrolls and can be copied; a
// question is the toolkit's message box.
#pragma once

#include <wx/string.h>

class wxWindow;

class DialogService {
public:
    virtual ~DialogService() = default;
    // As wxMessageBox: returns wxOK, wxYES, wxNO or wxCANCEL.
    virtual int messageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) = 0;
};

DialogService& dialogs();
// Installs a replacement (null restores the toolkit's message boxes).
void setDialogService(DialogService* service);
