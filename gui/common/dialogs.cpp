#include "gui/common/dialogs.h"

#include <wx/msgdlg.h>

namespace {
class ToolkitDialogs : public DialogService {
public:
    int messageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) override {
        return wxMessageBox(message, caption, style, parent);
    }
};

ToolkitDialogs toolkitDialogs;
DialogService* current = &toolkitDialogs;
}  // namespace

DialogService& dialogs() { return *current; }

void setDialogService(DialogService* service) { current = service ? service : &toolkitDialogs; }
