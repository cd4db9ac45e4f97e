#include "gui/main/fatal_catch.h"

#include "core/model/exit_status.h"
#include "core/model/fatal_notice.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "gui/common/dialogs.h"
#include "gui/common/gui_thread.h"
#include "gui/common/wx_text.h"
#include "gui/main/error_advice.h"

#include <omp.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace {
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string lastLogParagraph() {
    std::ifstream log(LogFileName);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    while (!lines.empty() && trimmed(lines.back()).empty()) lines.pop_back();
    std::size_t first = lines.size();
    while (first > 0 && lines.size() - first < 6 && !trimmed(lines[first - 1]).empty()) --first;
    std::string text;
    for (std::size_t k = first; k < lines.size(); ++k) text += trimmed(lines[k]) + "\n";
    return trimmed(text);
}

// What the escape throws: the command's end, with the core's code and reason.
struct CommandStopped {
    int code;
    std::string reason;
};

// Commands of this thread that are running inside runCatchingFatal.
thread_local int catchingCommands = 0;

void escapeFatal(int code, const char* reason) {
    // Code 0 is the clean end of the program; an exception cannot leave a
    // parallel region (an inactive one of a single thread either).
    if (code == 0 || catchingCommands == 0 || omp_get_level() > 0) return;
    throw CommandStopped{code, reason ? reason : ""};
}

void tellStopped(int code, const std::string& reason) {
    char status[96];
    std::snprintf(status, sizeof status, "Command stopped on an error (code %d), see the log '%s' ", processStatus(code),
                  LogFileName);
    StatusText.set(status);
    const std::string text = fatalNoticeText(code, reason.empty() ? nullptr : reason.c_str(), true);
    if (isGuiThread())
        showFatalBox(text);
    else if (wxTheApp)
        wxTheApp->CallAfter([text] { showFatalBox(text); });
}
}  // namespace

void installFatalEscape() { setFatalEscape(escapeFatal); }

bool runCatchingFatal(const std::function<void()>& command) {
    const int runState = RunState.load(), sedimentRun = SedimentRunActive.load();
    ++catchingCommands;
    try {
        command();
    } catch (const CommandStopped& stop) {
        --catchingCommands;
        RunState = runState;
        SedimentRunActive = sedimentRun;
        tellStopped(stop.code, stop.reason);
        return false;
    }
    --catchingCommands;
    return true;
}

std::string fatalNoticeText(int code, const char* reason, bool goesOn) {
    // Only a log this run began speaks of this run: a folder that cannot be
    // written ends it before, and an old log left there is another run's.
    const bool logHolds = logHoldsThisRun();
    const std::string paragraph = logHolds ? lastLogParagraph() : std::string();
    std::string text = reason ? trimmed(reason) : paragraph;
    if (text.empty()) text = "A fatal error ended the computation.";
    const std::string advice = errorAdvice(text, paragraph);
    if (!advice.empty()) text += "\n\n" + advice;
    char tail[200];
    if (goesOn)
        std::snprintf(tail, sizeof tail,
                      "\n\nThe command stopped here (exit code %d of the batch program); KOBRU and its windows "
                      "stay open.",
                      processStatus(code));
    else
        std::snprintf(tail, sizeof tail, "\n\nKOBRU ends with exit code %d%s", processStatus(code),
                      logHolds ? ";" : ".");
    text += tail;
    if (logHolds) text += std::string(goesOn ? " The log \"" : " the log \"") + LogFileName + "\" holds the details.";
    return text;
}

void showFatalBox(const std::string& text) {
    dialogs().messageBox(wx8(text.c_str()), "KOBRU 2wx error", wxOK | wxICON_ERROR, wxTheApp->GetTopWindow());
}
