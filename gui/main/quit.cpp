#include "gui/main/kobru_frame.h"

#include <wx/app.h>
#include <wx/toplevel.h>

namespace {
// Closed already: deleted now or at the next idle time.
bool going(wxWindow* w) { return w->IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(w)); }

// Next top-level window other than the main window that is still open.
wxWindow* nextOtherWindow(wxWindow* mainWindow) {
    for (wxWindow* w : wxTopLevelWindows)
        if (w != mainWindow && !going(w)) return w;
    return nullptr;
}
}  // namespace

void quitProgram(wxWindow* mainWindow) {
    // One window at a time: closing one may close others (an editor its input
    // frames), so the list is searched afresh each time.
    while (wxWindow* w = nextOtherWindow(mainWindow)) {
        w->Close(true);
        if (!going(w)) w->Destroy();
    }
    deleteRefreshTimer(MainTimer);
    if (mainWindow && !going(mainWindow)) mainWindow->Destroy();
}

void KOBRUFrame::OnQuit(wxCommandEvent&) { quitProgram(this); }
