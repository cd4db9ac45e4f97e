// The reason a window command ends the program, shown in a message box.
//
// Letter X of the start-up run ends the program with the status of how the
// run went (the README's exit table, as kobru_run ends it): a run that did not
// converge, diverged or stopped on an error is no success; its end lines
// show in the box first. Most fatal errors of the core met by window
// commands stop the command alone (fatal_catch.h). What cannot be unwound (an error inside a parallel loop) or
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

// The core's notice: writes on stderr what kobru_run writes at the same end
// (run_end.h), then shows the box once the application exists (a clean end,
// code 0, shows nothing): at letter X the run's end lines and its status, the
// one kobru_run ends the run with; at any other end the error.
void fatalNoticeInWindow(int code, const char* reason);
