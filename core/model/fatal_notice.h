// Who hears of a fatal end before the process goes (log.h's fatal exits), and
// who may turn it into the end of one command instead.
//
// Told once, by the thread that ends the process, after the reason is in the
// log and before the process ends: the exit code and the reason's text (the
// message of fatalLog or fatalStatus; null after fatalExit, whose caller wrote
// the log itself). The windows show it; the notice may wait for the user.
#pragma once

using FatalNotice = void (*)(int code, const char* reason);
void setFatalNotice(FatalNotice notice);  // nullptr: none (the default)
FatalNotice installedFatalNotice();       // so that a new notice can pass the news on

// A way out of a fatal end for the thread that meets it: called first, in that
// thread, after the reason is in the log (the same code and reason as the
// notice). An escape that returns lets the process end as it always did; the
// windows' escape unwinds the window command that met the error instead (it
// throws), so that the program goes on. Without one (the batch program) the
// first fatal caller claims the end before it writes, as always.
using FatalEscape = void (*)(int code, const char* reason);
void setFatalEscape(FatalEscape escape);  // nullptr: none (the default)
