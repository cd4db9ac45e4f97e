// Who hears of a fatal end before the process goes (log.h's fatal exits).
//
// Told once, by the thread that ends the process, after the reason is in the
// log and before the process ends: the exit code and the reason's text (the
// message of fatalLog or fatalStatus; null after fatalExit, whose caller wrote
// the log itself). The windows show it; the notice may wait for the user.
#pragma once

using FatalNotice = void (*)(int code, const char* reason);
void setFatalNotice(FatalNotice notice);  // nullptr: none (the default)
FatalNotice installedFatalNotice();       // so that a new notice can pass the news on
