// The reason a window command ends the program, shown in a message box.
//
// Most fatal errors of the core met by window commands stop the command alone
// (fatal_catch.h). What cannot be unwound (an error inside a parallel loop) or
// is not a window command still ends the process: once the start-up run is
// over, the notice shows the log's error text in a box and the process ends
// when the user closes it; a computation thread waits for that. During the
// start-up run (or before the main window exists) the process ends at once as
// before, so an unattended start on a bad case still ends by itself.
#pragma once

#include "gui/main/fatal_catch.h"

// Installs fatalNoticeInWindow as the core's fatal notice and the escape of
// the window commands (installFatalEscape).
void installFatalNotice();

// The core's notice: shows the box when the program's windows are up and the
// start-up run is over (a clean end, code 0, shows nothing).
void fatalNoticeInWindow(int code, const char* reason);
