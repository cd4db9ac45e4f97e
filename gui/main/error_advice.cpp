#include "gui/main/error_advice.h"

#include "core/flow/surface_verdict.h"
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

// What the log says just before a divergence that names its cause: the last
// update of the water surface and how far it moved, an inflow or outflow
// group left without a wet face, the cell of the largest residual.
struct DivergenceCause {
    std::string surfaceLine, inflowLine, cellLine;
    double move = 0, tolerance = 0;
};

DivergenceCause divergenceCause(const std::string& context) {
    DivergenceCause c;
    std::istringstream in(context);
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = trimmedLine(raw);
        const std::size_t moved = line.find("moved by ");
        if (startsWith(line, "Surface update") && moved != std::string::npos) {
            double move = 0, tolerance = 0;
            const int n = std::sscanf(line.c_str() + moved, "moved by %lf m (tolerance %lf m)", &move, &tolerance);
            if (n >= 1) {
                c.surfaceLine = line;
                c.move = move;
                c.tolerance = n == 2 ? tolerance : 0;
            }
        } else if (line.find("Zero inflow/outflow area for discharge group") != std::string::npos) {
            c.inflowLine = line;
        } else if (startsWith(line, "Largest residual is in cell") || line.find("is largest in cell") != std::string::npos) {
            c.cellLine = line;
        }
    }
    return c;
}

// A move of the surface this much larger than its tolerance (or than half a
// metre, where the line gives none) in one update is no settling surface.
constexpr double SurfaceJumpFactor = 100, SurfaceJump = 0.5;

std::string relaxationDivergedAdvice();

std::string divergedAdvice(const std::string& context) {
    const DivergenceCause c = divergenceCause(context);
    std::string logged;
    for (const std::string* line : {&c.surfaceLine, &c.inflowLine, &c.cellLine})
        if (!line->empty()) logged += *line + "\n";
    std::string text = logged.empty() ? std::string() : "The log before it:\n" + logged + "\n";
    const bool transient = Freal(17) > 1e-8 || Freal(33, 1) > 1e-8;
    if (transient) {
        char when[240];
        std::snprintf(when, sizeof when,
                      "The run broke down at %g s of its time steps, F 33 (a step of %g s, %d inner iterations): a "
                      "shorter step or more inner iterations let the flow follow a fast change. ",
                      stimet, Freal(33, 1) > 1e-8 ? Freal(33, 1) : Freal(17), Fint(33, 2));
        text += when;
    }
    const double jump = c.tolerance > 0 ? SurfaceJumpFactor * c.tolerance : SurfaceJump;
    if (!c.surfaceLine.empty() && c.move > jump)
        return text + "The last update of the water surface moved it by " + number(c.move) +
               " m, and the flow broke down after it: the surface, not the relaxation, is the likely cause (a "
               "lower K 3 will not help). Look at the discharges against the cross-section and the level kept at the "
               "reference column (F 91, G 6): a surface that moves metres in one update is asked to carry a flow "
               "the channel does not hold at that level.";
    if (!c.inflowLine.empty())
        return text + "An inflow or outflow group had no wet face when the flow broke down (its faces lie above "
                      "the water): its discharge had nowhere to go, and a lower K 3 will not help. Raise the starting "
                      "water level (W 1, koosurf) or move the group's faces down (the discharge editor, F 314).";
    return text + relaxationDivergedAdvice();
}

std::string relaxationDivergedAdvice() {
    const double velocity = relaxationUsed(Kreal(3, 1), 0.001);
    const double pressure = relaxationUsed(Kreal(3, 4), 0.001);
    std::string lower;
    if (velocity > StrongVelocityRelaxation)
        lower = "the velocities from " + number(velocity) + " to " + number(velocity > 0.5 ? 0.5 : velocity / 2);
    if (pressure > StrongPressureRelaxation)
        lower += (lower.empty() ? "" : ", ") + std::string("the pressure correction from ") + number(pressure) +
                 " to " + number(pressure > 0.2 ? 0.2 : pressure / 2);
    if (!lower.empty())
        return "The residuals grew without bound. Lower the relaxation on K 3 (" + lower + ", for example) and run "
               "again.";
    return "The residuals grew without bound, although K 3 relaxes the velocities (" + number(velocity) +
           ") and the pressure correction (" + number(pressure) +
           ") strongly already: a lower relaxation will not help. Look at the case: the discharges against the "
           "cross-section, the bed and the grid near the inflow, the roughness (F 16), the starting water levels.";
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

// A continuity stop happens only where the surface does not store water
// (F 36 0): either it stands where it is, or it moves on the G 6 schedule
// to follow the pressure, which stores nothing either.
std::string continuityAdvice() {
    const bool moves = surfaceMovesDuringRun(SurfaceSchedule::MainLoop);
    const std::string surface =
        moves ? "The water surface of this case moves with the pressure (F 36 0 with its G 6 updates), which "
                "levels it but stores no water"
              : "The water surface of this case stands where it is (F 36 0 without surface updates) and stores no "
                "water";
    return "The inflow and the outflow differ (by the defect, in l/s). " + surface +
           ", so the difference has nowhere to go. Give the inflow and the outflow groups the same discharge "
           "(F 237, or the time series in 'timei'), or choose a surface method that stores water (the guide's "
           "unsteady runs).";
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
        if (startsWith(line, "Error in continuity")) return continuityAdvice();
        if (startsWith(line, "Solution diverged")) return divergedAdvice(context);
        if (startsWith(line, "Error: cannot write in the case folder"))
            return "KOBRU writes its log and its results in the case folder. Start it in a folder you can write "
                   "to, or allow writing in this one.";
    }
    return "";
}
