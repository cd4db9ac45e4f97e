// Fatal errors of the core met by window commands: stopped with the command.
//
// A fatal input or file error writes its message to the log and ends the
// process; from the windows that looked like every window vanishing at once,
// with the unsaved work of the editors. A window command runs inside
// runCatchingFatal: the core's fatal routine offers its end to the escape
// installed here, which unwinds the command; a box shows the log's reason and
// the program goes on. An error met by a thread of a guarded parallel region
// is raised again on the computation thread once the region has ended
// (region_fatal.h), and stops the command the same way.
#pragma once

#include <functional>
#include <string>

// Installs the escape that stops a window command instead of the program.
void installFatalEscape();

// Runs command. A fatal end of the core met inside it, in this thread or in a
// guarded parallel region it opened, stops the command instead of the program: the
// run flags (RunState, SedimentRunActive) go back to what they were,
// StatusText says that the command stopped on an error, and the box with the
// reason shows (at once in the GUI thread; from a computation thread once the
// GUI thread gets to it). Returns false then; true when command ran to its end.
bool runCatchingFatal(const std::function<void()>& command);

// The box's text: the reason, else the last paragraph of the log "ravavu" (up
// to six lines before the end), and what follows: the exit code the process
// ends with (the status of the README's table, exit_status.h), or (goesOn)
// that only the command stopped.
std::string fatalNoticeText(int code, const char* reason, bool goesOn = false);

// The error box, in the GUI thread.
void showFatalBox(const std::string& text);
