// The reason a window command ends the program, shown in a message box.
//
// A fatal input error writes its message to the log and ends the process; from
// the windows that looked like every window vanishing at once. Once the
// start-up run is over, the notice shows the log's error text in a box and the
// process ends when the user closes it; a computation thread waits for that.
// During the start-up run (or before the main window exists) the process ends
// at once as before, so an unattended start on a bad case still ends by itself.
#pragma once

#include <string>

// Installs fatalNoticeInWindow as the core's fatal notice.
void installFatalNotice();

// The core's notice: shows the box when the program's windows are up and the
// start-up run is over (a clean end, code 0, shows nothing).
void fatalNoticeInWindow(int code, const char* reason);

// The box's text: the reason, else the last paragraph of the log "ravavu"
// (up to six lines before the end), with the exit code.
std::string fatalNoticeText(int code, const char* reason);
