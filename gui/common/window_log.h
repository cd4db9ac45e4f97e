// The windows' own lines in the log "ravavu": "Window: HH:MM:SS <text>", the
// clock time first as in every line a window writes there (a confirmation,
// a refusal, a box's reason), so that the log tells when the user acted.
#pragma once

#include <string>

// text after the clock time "HH:MM:SS " (trailing blanks dropped): the time
// now, or at (time(nullptr) seconds) when it is given.
std::string clockStamped(const std::string& text, long long at = 0);

// Appends "Window: " and text stamped now to the log; false when the log
// cannot take it.
bool logWindowLine(const std::string& text);
