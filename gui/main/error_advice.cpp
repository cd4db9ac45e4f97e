#include "gui/main/error_advice.h"

#include <cstdio>
#include <sstream>

namespace {
bool startsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

std::string trimmedLine(std::string line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    line.erase(0, first);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    return line;
}

// "b = 12, i = 5, j = 3", the column the log's report of a cell gives (its last).
std::string columnOf(const std::string& context) {
    std::istringstream in(context);
    std::string found;
    for (std::string line; std::getline(in, line);) {
        // Some reports run it on after the bed level, without a line break.
        const std::size_t at = line.find("b = ");
        int b = 0, i = 0, j = 0;
        if (at != std::string::npos && std::sscanf(line.c_str() + at, "b = %d, i = %d, j = %d", &b, &i, &j) == 3) {
            char text[64];
            std::snprintf(text, sizeof text, " (grid column i = %d, j = %d)", i, j);
            found = text;
        }
    }
    return found;
}

std::string diagonalAdvice(const std::string& line, const std::string& context) {
    // "Error, Cap(28) = 4.459385e+41", "Error 2, Cap(...)", "Error 4, Cap(...)".
    const std::size_t open = line.find("Cap(");
    int cell = 0;
    if (open == std::string::npos || std::sscanf(line.c_str() + open, "Cap(%d)", &cell) != 1) return "";
    return "The diagonal of the velocity equations is out of range in cell " + std::to_string(cell) +
           columnOf(context) +
           ": the flow there has become unstable. Lower the relaxation of the velocities, the first three values "
           "of K 3 (0.5 in place of 0.8, for example), and look at the grid and the bed around that cell.";
}
}  // namespace

std::string errorAdvice(const std::string& text, const std::string& context) {
    std::istringstream in(text);
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = trimmedLine(raw);
        if (startsWith(line, "Error, Cap(") || startsWith(line, "Error 2, Cap(") || startsWith(line, "Error 4, Cap(")) {
            const std::string advice = diagonalAdvice(line, context);
            if (!advice.empty()) return advice;
        }
        if (startsWith(line, "Error in continuity"))
            return "The inflow and the outflow differ (by the defect, in l/s), and a fixed water surface (F 36 0) "
                   "cannot store the difference. Give the inflow and the outflow groups the same discharge (F 237, "
                   "or the time series in 'timei'), or choose a surface method that stores water (the guide's "
                   "unsteady runs).";
        if (startsWith(line, "Solution diverged"))
            return "The residuals grew without bound. Lower the relaxation on K 3 (the velocities to 0.5 and the "
                   "pressure correction to 0.2, for example) and run again.";
        if (startsWith(line, "Error: cannot write in the case folder"))
            return "KOBRU writes its log and its results in the case folder. Start it in a folder you can write "
                   "to, or allow writing in this one.";
    }
    return "";
}
