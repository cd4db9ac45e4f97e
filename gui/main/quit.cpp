#include "gui/main/kobru_frame.h"

#include "core/model/case_folder_lock.h"
#include "core/model/output_file.h"
#include "core/model/exit_status.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/run/computation_guard.h"
#include "core/run/run_end.h"
#include "core/model/flow_outcome.h"
#include "gui/common/dialogs.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
[[noreturn]] void endProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

ProgramEnd programEnd = endProcess;

// Closed already: deleted now or at the next idle time.
bool going(wxWindow* w) { return w->IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(w)); }

void closeWindow(wxWindow* w) {
    w->Close(true);
    if (!going(w)) w->Destroy();
}

// The open window that a table entry names. The entry is only compared, never
// followed, so an entry whose window is gone already is skipped safely.
wxWindow* openWindowAt(const void* entry) {
    if (!entry) return nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<const void*>(w) == entry && !going(w)) return w;
    return nullptr;
}

template <class T, std::size_t N>
void closeTable(T* const (&table)[N]) {
    for (T* entry : table)
        if (wxWindow* w = openWindowAt(static_cast<const void*>(entry))) closeWindow(w);
}

// Next top-level window other than the main window that is still open.
wxWindow* nextOtherWindow(wxWindow* mainWindow) {
    for (wxWindow* w : wxTopLevelWindows)
        if (w != mainWindow && !going(w)) return w;
    return nullptr;
}

// A computation thread may be writing a result file: ending the process now
// would cut it. The wait never runs the event loop, so no command can start
// another write meanwhile.
void waitForFileWriting(wxWindow* mainWindow) {
    KOBRUFrame* frame = dynamic_cast<KOBRUFrame*>(mainWindow);
    while (FileWriteScope::activeWriters() > 0) {
        StatusText.set(" Waiting for file writing to end ");
        if (frame) frame->DrawStatus();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
}  // namespace

ProgramEnd setProgramEnd(ProgramEnd end) {
    const ProgramEnd previous = programEnd;
    programEnd = end ? end : endProcess;
    return previous;
}

void quitProgram(wxWindow* mainWindow) { quitProgram(mainWindow, 0); }

void quitProgram(wxWindow* mainWindow, int status) {
    closeTable(MapWindows);
    if (wxWindow* w = openWindowAt(GridEditorWindow)) closeWindow(w);
    if (wxWindow* w = openWindowAt(DischargeEditorWindow)) closeWindow(w);
    closeTable(ContourMapWindows);
    closeTable(LongWindows);
    closeTable(ProfileWindows);
    closeTable(ContourVectorWindows);
    // Then everything else (input frames of the editors, the contour range
    // dialog), one window at a time: closing one may close others, so the list
    // is searched afresh each time.
    while (wxWindow* w = nextOtherWindow(mainWindow)) closeWindow(w);
    deleteRefreshTimer(MainTimer);
    waitForFileWriting(mainWindow);
    if (mainWindow && !going(mainWindow)) mainWindow->Destroy();
    // The process ends without its exit handlers: the folder is given up
    // here, as every other end does, or the next start would take it over.
    releaseCaseFolder();
    // A file the run could not write is not a clean end; nor is a run held
    // at a halt point, which the batch program ends with its own status.
    const int clean = cleanEndStatus();
    const int point = haltedAt();
    // A held run ends as the batch program ends it: the halt's line last in
    // the log and on stderr.
    if (point != 0) {
        logTryAppend((haltEndLine(point, lastHaltText()) + "\n").c_str());
        if (clean == 0) sayStatusOnStderr(HaltedExit);
    }
    programEnd(clean != 0 ? clean : point != 0 ? HaltedExit : status);
}

bool confirmQuitDuringRun(wxWindow* mainWindow) {
    if (!computationActive() && RunState.load() == 0) return true;
    const int answer = dialogs().messageBox(
        "A computation is running. Quit KOBRU and abandon it?\n\n"
        "Commands > Stop ends it at its next iteration or time step with its result files written; "
        "quitting now leaves only what it has written so far.",
        "KOBRU 2wx quit", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, mainWindow);
    if (answer != wxYES) return false;
    logTryAppend(("Run abandoned by the user (Quit) at iteration " + std::to_string(Iter.load()) + ", time " +
                  std::to_string(stimet) + " s\n")
                     .c_str());
    return true;
}

void KOBRUFrame::OnQuit(wxCommandEvent&) {
    if (confirmQuitDuringRun(this)) quitProgram(this);
}
