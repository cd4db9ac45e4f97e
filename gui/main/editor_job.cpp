#include "gui/main/editor_job.h"

#include "core/model/run_state.h"
#include "core/run/computation_guard.h"
#include "gui/main/command_status.h"
#include "gui/main/fatal_catch.h"
#include "gui/main/grid_editor_frame.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>

#include <mutex>
#include <utility>

namespace {
struct Job {
    std::function<void()> body;
    std::function<void()> then;
};

// The job handed to the thread. Only the GUI thread fills it, and only while
// no computation is active, so no earlier job can still be taking it.
std::mutex jobLock;
Job handedOver;

void redrawMainPanel() {
    if (!wxTheApp) return;
    if (KOBRUFrame* main = dynamic_cast<KOBRUFrame*>(wxTheApp->GetTopWindow())) main->DrawStatus();
}

// The job's confirmation (or its error) shows in the editor's notice and the
// main window's panel.
void finish(std::function<void()> then) {
    if (then) then();
    if (GridEditorWindow) GridEditorWindow->confirm(statusNow());
    redrawMainPanel();
}

void runJob() {
    Job job;
    {
        std::lock_guard<std::mutex> g(jobLock);
        job = std::move(handedOver);
        handedOver = Job{};
    }
    // A fatal error of the core stops the job; the redraw then shows what it left.
    clearStatusForCommand();
    if (job.body) runCatchingFatal(job.body);
    if (wxTheApp) wxTheApp->CallAfter([then = std::move(job.then)] { finish(then); });
}

}  // namespace

bool startEditorJob(std::function<void()> body, std::function<void()> then) {
    if (computationActive()) {
        StatusText.set("Another computation is running ");
        // The run overwrites the status line at once; the notices stay, the
        // editor's where the user acted.
        const char* refusal = "Grid editor: refused, another computation is running";
        if (GridEditorWindow)
            GridEditorWindow->refuse(refusal);
        else if (KOBRUFrame* main = wxTheApp ? dynamic_cast<KOBRUFrame*>(wxTheApp->GetTopWindow()) : nullptr)
            main->setNotice(refusal);
        return false;
    }
    {
        std::lock_guard<std::mutex> g(jobLock);
        handedOver = Job{std::move(body), std::move(then)};
    }
    if (startComputation(runJob)) return true;
    {
        std::lock_guard<std::mutex> g(jobLock);
        handedOver = Job{};
    }
    redrawMainPanel();
    return false;
}
