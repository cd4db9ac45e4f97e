#include "gui/main/app.h"

#include "core/run/run_control.h"
#include "gui/common/frame_showing.h"
#include "gui/common/gui_thread.h"
#include "gui/common/wx_text.h"
#include "gui/main/fatal_notice.h"
#include "gui/main/kobru_frame.h"
#include "gui/main/title_scan.h"

#include <clocale>
#include <cstdio>
#include <string>

KOBRUFrame* openMainWindow(int (*startComputation)()) {
    // The caption is made from this copy: the reader of the computation
    // thread may be rewriting the title buffer by then.
    const std::string word = scanProvisionalTitle("control");
    startComputation();
    char caption[128];
    std::snprintf(caption, sizeof caption, "KOBRU 2wx main window case %s", word.c_str());
    KOBRUFrame* frame = new KOBRUFrame(nullptr, wx8(caption));
    frame->SetBackgroundColour(wxColour(255, 255, 255));
    showFrame(frame);
    frame->DrawStatus();
    frame->followStartupRun();
    return frame;
}

bool KOBRU3Main::OnInit() {
    // Every "%lf" of the files and of the panel needs '.', whatever locale the
    // toolkit took from the environment; no wxLocale is ever created.
    std::setlocale(LC_NUMERIC, "C");
    markGuiThread();
    installFatalNotice();
    openMainWindow(startComputationThread);
    return true;
}
