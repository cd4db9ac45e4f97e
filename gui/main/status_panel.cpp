#include "gui/main/status_panel.h"

#include "core/flow/convergence_monitor.h"
#include "core/model/case_params.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "gui/common/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
constexpr double GaugeX = 470, GaugeWidth = 100, GaugeHeight = 12;

std::string shortened(const Canvas& canvas, std::string text, double width) {
    if (canvas.textWidth(text.c_str()) <= width) return text;
    while (!text.empty() && canvas.textWidth((text + "...").c_str()) > width) text.pop_back();
    return text + "...";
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

RunProgress runProgress() {
    RunProgress p;
    // A run, not a reader or the start-up's reading: those have no end to count to.
    if (RunState.load() == 0 && FlowRunning.load() == 0 && SedimentRunActive.load() == 0) return p;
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
        std::snprintf(line, sizeof line, "Largest residual %.3e, converged below %.1e", ResMax, ConvergedResMax);
    }
    p.line = line;
    return p;
}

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

void drawStatusPanel(Canvas& canvas, const std::string& notice) {
    char title[TitleLastPosition + 1];
    char activity[PanelTextSize];
    char status[PanelTextSize];
    caseTitle(title, sizeof title);
    ActivityText.snapshot(activity, sizeof activity);
    StatusText.snapshot(status, sizeof status);
    const int iteration = Iter.load();
    const double time = stimet;
    double residual[6];
    for (const ResidualLine& r : ResidualLines) residual[r.equation - 1] = MaxResidual[r.equation];
    const RunProgress progress = runProgress();

    canvas.setBrush(CanvasColour{255, 255, 255});
    canvas.rectangle(0, 0, 600, 400);

    canvas.text(title, PanelX, 30);
    canvas.text(shortened(canvas, activity, PanelTextWidth).c_str(), PanelX, 50);
    canvas.text(shortened(canvas, status, PanelTextWidth).c_str(), PanelX, 70);
    // "%lf" of a huge value runs to over 300 digits; snprintf cuts safely.
    char line[1024];
    if (progress.shown)
        std::snprintf(line, sizeof line, "Iteration: %d of %d, Time: %lf seconds or %lf hours", iteration,
                      progress.limit, time, time / 3600);
    else
        std::snprintf(line, sizeof line, "Iteration: %d, Time: %lf seconds or %lf hours", iteration, time,
                      time / 3600);
    canvas.text(shortened(canvas, line, PanelTextWidth).c_str(), PanelX, 90);
    for (const ResidualLine& r : ResidualLines) {
        std::snprintf(line, sizeof line, r.format, residual[r.equation - 1]);
        canvas.text(line, PanelX, r.y);
    }
    if (progress.shown) {
        canvas.text(shortened(canvas, progress.line, GaugeX - 10 - PanelX).c_str(), PanelX, ProgressY);
        drawGauge(canvas, progress.share);
    }
    double y = NoticeY;
    for (const std::string& l : fitText(canvas, notice, PanelTextWidth, 2)) {
        canvas.text(l.c_str(), PanelX, y);
        y += 20;
    }
}
