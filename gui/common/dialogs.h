// Message boxes go through one service so that tests can answer them
// without a modal loop.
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
