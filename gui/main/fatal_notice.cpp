#include "gui/main/fatal_notice.h"

#include "core/model/fatal_notice.h"
#include "core/model/log.h"
#include "core/run/run_control.h"
#include "gui/common/dialogs.h"
#include "gui/common/gui_thread.h"
#include "gui/common/wx_text.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <fstream>
#include <future>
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

void showBox(const std::string& text) {
    dialogs().messageBox(wx8(text.c_str()), "KOBRU 2wx error", wxOK | wxICON_ERROR, wxTheApp->GetTopWindow());
}
}  // namespace

void installFatalNotice() { setFatalNotice(fatalNoticeInWindow); }

std::string fatalNoticeText(int code, const char* reason) {
    std::string text = reason ? trimmed(reason) : lastLogParagraph();
    if (text.empty()) text = "A fatal error ended the computation.";
    char tail[160];
    std::snprintf(tail, sizeof tail, "\n\nKOBRU ends with exit code %d; the log \"%s\" holds the details.", code,
                  LogFileName);
    return text + tail;
}

void fatalNoticeInWindow(int code, const char* reason) {
    if (code == 0 || StartupRunFinished.load() == 0 || !wxTheApp || !wxTheApp->GetTopWindow()) return;
    const std::string text = fatalNoticeText(code, reason);
    if (isGuiThread()) {
        showBox(text);
        return;
    }
    // The box belongs to the GUI thread; this thread ends the process only
    // after the user has read it.
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    wxTheApp->CallAfter([&text, &closed] {
        showBox(text);
        closed.set_value();
    });
    done.wait();
}
