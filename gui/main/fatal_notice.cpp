#include "gui/main/fatal_notice.h"

#include "core/model/exit_status.h"
#include "core/model/fatal_notice.h"
#include "core/run/run_control.h"
#include "core/run/run_end.h"
#include "core/run/run_letters.h"
#include "gui/common/gui_thread.h"
#include "gui/main/startup_verdict.h"

#include <wx/app.h>

#include <future>

void installFatalNotice() {
    setFatalNotice(fatalNoticeInWindow);
    installFatalEscape();
}

void fatalNoticeInWindow(int code, const char* reason) {
    // What kobru_run writes on stderr at the same end, for whoever started
    // the windows from a script or a shell.
    sayEndOnStderr(code, reason);
    // A failing start-up shows its reason too: without the box a desktop user
    // saw the program simply not appear.
    if (code == 0 || !wxTheApp) return;
    // Letter X ends the run with how it went; anything else is an error.
    const std::string text =
        endedAtLetterX() ? letterXBoxText(processStatus(code)) : fatalNoticeText(code, reason);
    if (isGuiThread()) {
        showFatalBox(text);
        return;
    }
    // The box belongs to the GUI thread; this thread ends the process only
    // after the user has read it.
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    wxTheApp->CallAfter([&text, &closed] {
        showFatalBox(text);
        closed.set_value();
    });
    done.wait();
}
