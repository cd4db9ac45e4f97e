// The reason a window command ends the program, shown in a message box.
//
// Most fatal errors of the core met by window commands stop the command alone
// (fatal_catch.h). What cannot be unwound (an error inside a parallel loop) or
// is not a window command still ends the process: the notice shows the log's
// error text (or the reason given, the stderr line of a folder that cannot be
// written) in a box and the process ends with the same status when the user
// closes it; a computation thread waits for that. This holds for the start-up
// run too, also before the main window exists.
#pragma once

#include "gui/main/fatal_catch.h"

// Installs fatalNoticeInWindow as the core's fatal notice and the escape of
// the window commands (installFatalEscape).
void installFatalNotice();

// The core's notice: shows the box once the application exists (a clean end,
// code 0, shows nothing).
void fatalNoticeInWindow(int code, const char* reason);
