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

// A refusal of the running job, handed to the GUI thread when it ends.
struct JobRefusal {
    bool set = false;
    std::string text;
    std::vector<std::pair<int, int>> marks;
};
std::mutex refusalLock;
JobRefusal refusal;

JobRefusal takeRefusal() {
    std::lock_guard<std::mutex> g(refusalLock);
    JobRefusal r = std::move(refusal);
    refusal = JobRefusal{};
    return r;
}

// The job's confirmation (or its error, or its refusal) shows in the
// editor's notice and the main window's panel.
void finish(std::function<void()> then, JobRefusal refused) {
    if (then) then();
    if (GridEditorWindow) {
        GridEditorWindow->FoldMarks = refused.marks;
        if (refused.set)
            GridEditorWindow->refuse(refused.text);
        else
            GridEditorWindow->confirm(statusNow());
    }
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
    takeRefusal();
    if (job.body) runCatchingFatal(job.body);
    JobRefusal refused = takeRefusal();
    if (wxTheApp)
        wxTheApp->CallAfter([then = std::move(job.then), refused = std::move(refused)] { finish(then, refused); });
}

}  // namespace

void refuseEditorJob(const std::string& text, std::vector<std::pair<int, int>> marks) {
    StatusText.set(text.c_str());
    std::lock_guard<std::mutex> g(refusalLock);
    refusal.set = true;
    refusal.text = text;
    refusal.marks = std::move(marks);
}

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
