#include "gui/main/status_panel.h"

#include "core/flow/convergence_monitor.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "core/run/computation_guard.h"
#include "gui/common/canvas.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {
struct ResidualLine {
    int y;
    int equation;
    const char* format;
};

constexpr ResidualLine ResidualLines[] = {
    {150, 1, "Residual x-direction: %lf"}, {170, 2, "Residual y-direction: %lf"},
    {190, 3, "Residual z-direction: %lf"}, {210, 4, "Residual pressure: %lf"},
    {230, 5, "Residual k: %lf"},           {250, 6, "Residual epsilon: %lf"},
};

constexpr double PanelX = 50;
constexpr double ProgressY = 110;
constexpr double NoticeY = 280;
constexpr double NoticeLineHeight = 20;
constexpr double GaugeX = 470, GaugeWidth = 100, GaugeHeight = 12;

std::string shortened(const Canvas& canvas, std::string text, double width) {
    if (canvas.textWidth(text.c_str()) <= width) return text;
    while (!text.empty() && canvas.textWidth((text + "...").c_str()) > width) text.pop_back();
    return text + "...";
}

// A run (not a reader, an editor job or the start-up's reading) is going.
bool runGoing() { return RunState.load() != 0 || FlowRunning.load() != 0 || SedimentRunActive.load() != 0; }

// The largest of the six residuals the panel shows (a NaN wins, as in the
// convergence test); ResMax is the convergence test's and lags behind them
// until the first test of a run.
double largestShownResidual() {
    double largest = 0;
    for (int e = 1; e <= 6; ++e) {
        const double r = MaxResidual[e];
        if (std::isnan(r) || (!std::isnan(largest) && r > largest)) largest = r;
    }
    return largest;
}

// Where a computation is held, by the code of its pause point: the place the
// Pause item names.
const char* heldPlace(int point) {
    switch (point) {
    case 3: return "before the SIMPLE corrections";
    case 4: return "after the SIMPLE corrections";
    case 5: return "before the grid regeneration";
    case 6: return "after the grid interpolation";
    case 12: return "before the bed change";
    case 60: return "after the bed change";
    case 49: return "after the slide location";
    case 70: return "before the water-surface update (surface_tfs)";
    case 303: return "in the surface location";
    case 304: return "after the surface location";
    default: return nullptr;
    }
}

void drawGauge(Canvas& canvas, double share) {
    canvas.setPen(CanvasColour{0, 0, 0}, 1, PenStyle::Solid);
    canvas.setNoBrush();
    canvas.rectangle(GaugeX, ProgressY + 2, GaugeWidth, GaugeHeight);
    const double filled = std::clamp(share, 0.0, 1.0) * (GaugeWidth - 2);
    if (filled >= 1) {
        canvas.setPen(CanvasColour{40, 90, 200}, 1, PenStyle::Solid);
        canvas.setBrush(CanvasColour{40, 90, 200});
        canvas.rectangle(GaugeX + 1, ProgressY + 3, filled, GaugeHeight - 2);
    }
}
}  // namespace

std::string equationName(int equation) {
    static const char* const names[] = {"", "x-direction", "y-direction", "z-direction", "pressure", "k", "epsilon",
                                        "sediment"};
    if (equation >= 1 && equation <= 7) return names[equation];
    if (equation >= 8) return "water-quality constituent " + std::to_string(equation - 7);
    return "";
}

std::string withEquationNames(std::string text) {
    static const char Key[] = "for equation ";
    for (std::size_t at = text.find(Key); at != std::string::npos; at = text.find(Key, at + 1)) {
        const std::size_t digits = at + sizeof Key - 1;
        std::size_t end = digits;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end == digits || text.compare(end, 2, " (") == 0) continue;
        const std::string name = equationName(std::atoi(text.c_str() + digits));
        if (!name.empty()) text.insert(end, " (" + name + ")");
    }
    return text;
}

std::string activityInWords(const std::string& activity) {
    int a = 0, b = 0;
    char rest = 0;
    char line[160];
    const char* s = activity.c_str();
    while (*s == ' ') ++s;
    if (std::sscanf(s, "MB-Flow new %d %c", &a, &rest) == 1) {
        std::snprintf(line, sizeof line, "Water flow (F 328 driver): inner iteration %d", a);
        return line;
    }
    if (std::sscanf(s, "MB-Flow fast %d %c", &a, &rest) == 1) {
        std::snprintf(line, sizeof line, "Water flow (fast driver): inner iteration %d", a);
        return line;
    }
    if (std::sscanf(s, "MB-Flow %d %d %c", &a, &b, &rest) == 2) {
        std::snprintf(line, sizeof line, "Water flow: inner iteration %d%s", b, a != 0 ? " (slide mode)" : "");
        return line;
    }
    static const struct {
        const char* core;
        const char* words;
    } Named[] = {
        {"MB-Flow 3D-Hystat", "Water flow: 3D hydrostatic"},
        {"MB-Flow 2D", "Water flow: depth-averaged (2D)"},
        {"In kread", "Reading the control file"},
        {"In suspinit", "Sediments: setting up the suspended load"},
        {"Readres-reading results", "Reading the results"},
        {"Gridchange", "Changing the grid"},
        {"Sediments", "Sediments: bed load and concentrations"},
        {"Continuity check", "Sediments: bed continuity"},
        {"Surface_tfs", "Water surface update"},
        {"Surface", "Water surface update"},
        {"End Surface", "Water surface updated"},
    };
    std::string core = s;
    while (!core.empty() && core.back() == ' ') core.pop_back();
    for (const auto& n : Named)
        if (core == n.core) return n.words;
    return activity;
}

std::string activityLine(const std::string& activity) {
    const std::string words = activityInWords(activity);
    // The core leaves its last step's text behind when a computation ends
    // ("Reading the results" stood for good after a run).
    if (words.empty() || computationActive() || runGoing()) return words;
    return "Idle. Last step: " + words;
}

RunProgress runProgress() {
    RunProgress p;
    // A run, not a reader or the start-up's reading: those have no end to count to.
    if (!runGoing()) return p;
    p.shown = true;
    p.limit = Kint(1, 1);
    const int iteration = Iter.load();
    const double dt = Freal(17);
    p.timed = SedimentRunActive.load() == 1 || dt > 1e-8;
    char line[200];
    if (p.timed) {
        // The run ends after its K 1 steps or past F 335, whichever comes first.
        // Step n has advanced the time by n time steps from the run's start.
        const double now = stimet;
        const double start = now - std::max(0, iteration) * dt;
        p.endTime = std::min(Freal(335), now + std::max(0, p.limit - iteration) * dt);
        const double span = p.endTime - start;
        p.share = span > 0 ? (now - start) / span : 0;
        p.share = std::clamp(std::isfinite(p.share) ? p.share : 0.0, 0.0, 1.0);
        std::snprintf(line, sizeof line, "Time: %.0f s of %.0f s (%.2f hours), %.0f %% done", now, p.endTime,
                      p.endTime / 3600, 100 * p.share);
    } else {
        p.share = p.limit > 0 ? std::clamp(static_cast<double>(iteration) / p.limit, 0.0, 1.0) : 0;
        std::snprintf(line, sizeof line, "Largest residual %.3e, converged below %.1e", largestShownResidual(),
                      ConvergedResMax);
    }
    p.line = line;
    return p;
}

std::string statusInWords(const std::string& status, int heldAt) {
    const bool sediment = SedimentRunActive.load() != 0;
    const int iteration = Iter.load();
    char line[256];
    if (heldAt != 0) {
        const char* place = heldPlace(heldAt);
        std::string text = place ? std::string("Held ") + place : "Held at pause point " + std::to_string(heldAt);
        if (runGoing()) text += (sediment ? ", time step " : ", iteration ") + std::to_string(iteration);
        return text;
    }
    int number = 0, equation = 0, pass = 0, step = 0, inner = 0, constituent = 0;
    double residual = 0;
    char rest = 0;
    if (std::sscanf(status.c_str(), "%d ResMax: %lf for eq: %d %c", &number, &residual, &equation, &rest) == 3) {
        std::snprintf(line, sizeof line, sediment ? "Time step %d: largest flow residual %.2e"
                                                  : "Iteration %d: largest residual %.2e",
                      number, residual);
        const std::string name = equationName(equation);
        return name.empty() ? std::string(line) : std::string(line) + " (" + name + ")";
    }
    if (std::sscanf(status.c_str(), "Iter, %d %c", &pass, &rest) == 1) {
        if (sediment)
            std::snprintf(line, sizeof line, "Time step %d: sediment concentrations, solver pass %d", iteration,
                          pass + 1);
        else
            std::snprintf(line, sizeof line, "Sediment concentrations, solver pass %d", pass + 1);
        return line;
    }
    if (std::sscanf(status.c_str(), "Loop0 %d %d %d %c", &step, &inner, &constituent, &rest) == 3) {
        std::snprintf(line, sizeof line, "Water quality: step %d, inner iteration %d, constituent %d", step + 1,
                      inner + 1, constituent + 1);
        return line;
    }
    return withEquationNames(status);
}

bool loggedResiduals(double residual[6]) {
    std::ifstream log(LogFileName, std::ios::binary);
    if (!log) return false;
    log.seekg(0, std::ios::end);
    const std::streamoff size = log.tellg();
    const std::streamoff tail = 64 * 1024;
    log.seekg(size > tail ? size - tail : 0);
    bool found = false;
    double r[6];
    int iteration = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("Iter: ", 0) != 0) continue;
        if (std::sscanf(line.c_str(), "Iter: %d, Resid: %lf %lf %lf %lf %lf %lf", &iteration, &r[0], &r[1], &r[2],
                        &r[3], &r[4], &r[5]) != 7)
            continue;
        std::copy(r, r + 6, residual);
        found = true;
    }
    return found;
}

void shownResiduals(double residual[6]) {
    // The solvers of a sediment run (concentrations, the bed) write the same
    // residual slots after each step's flow; the log prints the flow's.
    const bool sedimentRun = SedimentRunActive.load() != 0 || lastSedimentFlowSummary().any;
    if (sedimentRun && loggedResiduals(residual)) return;
    for (int e = 1; e <= 6; ++e) residual[e - 1] = MaxResidual[e];
}

std::string heldHint() {
    return runGoing() ? "Pause > Go goes on; Commands > Stop ends the run" : "Pause > Go goes on";
}

std::string haltInWords(int point, const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return "Halted at pause point " + std::to_string(point) + ": " + t;
}

std::string haltHint() { return "Nothing goes on from a halt: Commands > Stop ends the run (status 5)"; }

std::vector<std::string> fitText(const Canvas& canvas, const std::string& text, double width, int maxLines) {
    std::vector<std::string> lines;
    std::string rest = text;
    while (!rest.empty() && static_cast<int>(lines.size()) < maxLines) {
        if (static_cast<int>(lines.size()) == maxLines - 1 || canvas.textWidth(rest.c_str()) <= width) {
            lines.push_back(shortened(canvas, rest, width));
            break;
        }
        // The longest head that fits, broken at its last space when it has one.
        std::size_t n = rest.size();
        while (n > 1 && canvas.textWidth(rest.substr(0, n).c_str()) > width) --n;
        const std::size_t space = rest.rfind(' ', n);
        if (space != std::string::npos && space > 0) n = space;
        lines.push_back(rest.substr(0, n));
        rest.erase(0, n);
        rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
    }
    return lines;
}

namespace {
// The notice's lines: each of its lines broken at spaces to the width, as
// many as fit in maxLines; the last shortened with "..." when more follow.
std::vector<std::string> noticeLines(const Canvas& canvas, const std::string& notice, double width, int maxLines,
                                     bool& cut) {
    std::vector<std::string> lines;
    cut = false;
    std::size_t at = 0;
    while (at <= notice.size()) {
        std::size_t end = notice.find('\n', at);
        if (end == std::string::npos) end = notice.size();
        const std::string paragraph = notice.substr(at, end - at);
        at = end + 1;
        const int room = maxLines - static_cast<int>(lines.size());
        if (room <= 0) {
            cut = true;
            break;
        }
        // Broken over all the room there is, to see whether it fits whole.
        std::vector<std::string> part = fitText(canvas, paragraph, width, room + 1);
        if (static_cast<int>(part.size()) > room) {
            part = fitText(canvas, paragraph, width, room);
            cut = true;
        }
        lines.insert(lines.end(), part.begin(), part.end());
        if (cut) break;
        if (end == notice.size()) break;
    }
    if (cut && !lines.empty()) {
        std::string& last = lines.back();
        if (last.size() < 3 || last.compare(last.size() - 3, 3, "...") != 0) {
            while (!last.empty() && canvas.textWidth((last + "...").c_str()) > width) last.pop_back();
            last += "...";
        }
    }
    return lines;
}
}  // namespace

PanelTexts drawStatusPanel(Canvas& canvas, const std::string& notice, double width, double height) {
    char title[TitleLastPosition + 1];
    char activity[PanelTextSize];
    char status[PanelTextSize];
    caseTitle(title, sizeof title);
    ActivityText.snapshot(activity, sizeof activity);
    StatusText.snapshot(status, sizeof status);
    // A run that went through all its K 1 iterations or steps leaves its
    // counter one past the last (the loop's test of the end); the panel
    // counts what was done.
    const int iteration = Kint(1, 1) > 0 ? std::min(Iter.load(), Kint(1, 1)) : Iter.load();
    const double time = stimet;
    double residual[6];
    shownResiduals(residual);
    const RunProgress progress = runProgress();
    const int heldAt = pausedAt();
    const int haltAt = haltedAt();
    PanelTexts shown;
    shown.status = haltAt != 0 ? haltInWords(haltAt, status) : statusInWords(status, heldAt);

    // A window made larger than its first size shows more of the notice and
    // longer lines.
    width = std::max(width, 600.0);
    const double textWidth = width - 60;
    canvas.setBrush(CanvasColour{255, 255, 255});
    canvas.rectangle(0, 0, width, std::max(height, 400.0));

    // The panel's lines whole, top down, for a copy of what it shows.
    auto keep = [&shown](std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) shown.lines.push_back(text);
    };
    canvas.text(title, PanelX, 30);
    keep(title);
    const std::string activityWhole = activityLine(activity);
    canvas.text(shortened(canvas, activityWhole, textWidth).c_str(), PanelX, 50);
    keep(activityWhole);
    const std::string statusLine = shortened(canvas, shown.status, textWidth);
    shown.statusCut = statusLine != shown.status;
    canvas.text(statusLine.c_str(), PanelX, 70);
    keep(shown.status);
    // "%lf" of a huge value runs to over 300 digits; snprintf cuts safely.
    char line[1024];
    char count[64];
    if (progress.shown)
        std::snprintf(count, sizeof count, "Iteration: %d of %d", iteration, progress.limit);
    else
        std::snprintf(count, sizeof count, "Iteration: %d", iteration);
    // A steady flow has no time: "0.000000 seconds" read as a run that had
    // not got going.
    const bool timed = Freal(17) > 1e-8 || SedimentRunActive.load() != 0 || lastSedimentFlowSummary().any ||
                       time != 0;
    if (timed)
        std::snprintf(line, sizeof line, "%s, Time: %lf seconds or %lf hours", count, time, time / 3600);
    else
        std::snprintf(line, sizeof line, "%s, steady flow (no time)", count);
    canvas.text(shortened(canvas, line, textWidth).c_str(), PanelX, 90);
    keep(line);
    std::vector<std::string> residualLines;
    for (const ResidualLine& r : ResidualLines) {
        std::snprintf(line, sizeof line, r.format, residual[r.equation - 1]);
        canvas.text(line, PanelX, r.y);
        residualLines.push_back(line);
    }
    // Held: how to go on, in place of the progress, which stands still; a
    // halt is held for good, with no gauge of a run that goes nowhere.
    if (haltAt != 0) {
        canvas.text(shortened(canvas, haltHint(), textWidth).c_str(), PanelX, ProgressY);
        keep(haltHint());
    } else if (heldAt != 0) {
        canvas.text(shortened(canvas, heldHint(), GaugeX - 10 - PanelX).c_str(), PanelX, ProgressY);
        keep(heldHint());
    } else if (progress.shown) {
        canvas.text(shortened(canvas, progress.line, GaugeX - 10 - PanelX).c_str(), PanelX, ProgressY);
        keep(progress.line);
    }
    for (const std::string& l : residualLines) keep(l);
    if (progress.shown && haltAt == 0) drawGauge(canvas, progress.share);
    double y = NoticeY;
    // Every line down to the bottom of the client area (two at least).
    const int room = std::max(2, static_cast<int>((height - NoticeY - NoticeLineHeight / 2) / NoticeLineHeight));
    bool cut = false;
    for (const std::string& l : noticeLines(canvas, notice, textWidth, room, cut)) {
        canvas.text(l.c_str(), PanelX, y);
        y += NoticeLineHeight;
    }
    shown.noticeCut = cut;
    // The copy holds the notice whole, one line a line.
    std::size_t at = 0;
    while (at < notice.size()) {
        std::size_t end = notice.find('\n', at);
        if (end == std::string::npos) end = notice.size();
        keep(notice.substr(at, end - at));
        at = end + 1;
    }
    return shown;
}
