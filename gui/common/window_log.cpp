/*
 * Builds the stamped line first, then hands it with prefix and line end to the log, whose success
 * is the result.
 */
#include "gui/common/window_log.h"

#include "core/model/log.h"

#include <ctime>

std::string clockStamped(const std::string& text, long long at) {
    const std::time_t now = at > 0 ? static_cast<std::time_t>(at) : std::time(nullptr);
    // Stays empty when the local time cannot be had; the text then goes out unstamped.
    char stamp[16] = "";
    std::tm parts{};
    if (localtime_r(&now, &parts)) std::strftime(stamp, sizeof stamp, "%H:%M:%S ", &parts);
    std::string line = stamp + text;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

bool logWindowLine(const std::string& text) { return logTryAppend(("Window: " + clockStamped(text) + "\n").c_str()); }
