#include "gui/main/error_advice.h"

#include "core/model/case_params.h"
#include "core/model/run_state.h"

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

// A relaxation factor of K 3 as the flow loops take it: as given, only a 0
// replaced by low (the bounds of the flow's first start are not applied
// again there).
double relaxationUsed(double given, double low) { return given != 0 ? given : low; }

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Below this a velocity relaxation no longer steadies a flow that breaks
// down: the fault lies in the case, not in the step size.
constexpr double StrongVelocityRelaxation = 0.2;
constexpr double StrongPressureRelaxation = 0.1;
// Below this the division by the relaxation alone puts a diagonal of a few
// thousand beyond the solver's bound of 1e20.
constexpr double OverflowingRelaxation = 1e-12;

// What to do about the velocities' relaxation, from the case's own K 3.
std::string velocityRelaxationAdvice() {
    const double given = Kreal(3, 1);
    const double used = relaxationUsed(given, 0.001);
    const std::string said = given == used ? number(given) : number(given) + ", which the solver takes as " + number(used);
    if (used > 0 && used < OverflowingRelaxation)
        return "The first value of K 3 is " + said +
               ": the solver divides the diagonal of the velocity equations by it, and a value this small puts the "
               "diagonal out of range by itself; a lower value will not steady this flow. Give the first three "
               "values of K 3 between 0.3 and 0.8 (0.5), and if the error stays, look around that cell.";
    if (used > 0.5)
        return "Lower the relaxation of the velocities, the first three values of K 3 (now " + said +
               "): 0.5, for example, and look at the grid and the bed around that cell.";
    if (used > StrongVelocityRelaxation)
        return "Lower the relaxation of the velocities, the first three values of K 3 (now " + said + "): " +
               number(used / 2) + ", for example, and look at the grid and the bed around that cell.";
    return "K 3 already relaxes the velocities strongly (first value " + said +
           "): a lower value will not steady this flow, and a value far below 0.3 only slows it. Give the first "
           "three values of K 3 between 0.3 and 0.8 (0.5) and look for the cause around that cell: a cell much "
           "smaller, thinner or steeper than its neighbours, a bed above the water level, an inflow into a dry "
           "cell.";
}

std::string diagonalAdvice(const std::string& line, const std::string& context) {
    // "Error, Cap(28) = 4.459385e+41", "Error 2, Cap(...)", "Error 4, Cap(...)".
    const std::size_t open = line.find("Cap(");
    int cell = 0;
    if (open == std::string::npos || std::sscanf(line.c_str() + open, "Cap(%d)", &cell) != 1) return "";
    const double used = relaxationUsed(Kreal(3, 1), 0.001);
    // Relaxed to nothing, the diagonal is out of range wherever the flow is.
    const char* why = used > 0 && used < OverflowingRelaxation ? ". " : ": the flow there has become unstable. ";
    return "The diagonal of the velocity equations is out of range in cell " + std::to_string(cell) +
           columnOf(context) + why + velocityRelaxationAdvice();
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
        if (startsWith(line, "Error: cannot write in the case folder"))
            return "KOBRU writes its log and its results in the case folder. Start it in a folder you can write "
                   "to, or allow writing in this one.";
    }
    return "";
}
