#include "gui/main/status_panel.h"

#include "core/model/run_state.h"
#include "core/model/title.h"
#include "gui/common/canvas.h"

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
}  // namespace

void drawStatusPanel(Canvas& canvas) {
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

    canvas.setBrush(CanvasColour{255, 255, 255});
    canvas.rectangle(0, 0, 600, 400);

    canvas.text(title, PanelX, 30);
    canvas.text(activity, PanelX, 50);
    canvas.text(status, PanelX, 70);
    // "%lf" of a huge value runs to over 300 digits; snprintf cuts safely.
    char line[1024];
    std::snprintf(line, sizeof line, "Iteration: %d, Time: %lf seconds or %lf hours", iteration, time, time / 3600);
    canvas.text(line, PanelX, 90);
    for (const ResidualLine& r : ResidualLines) {
        std::snprintf(line, sizeof line, r.format, residual[r.equation - 1]);
        canvas.text(line, PanelX, r.y);
    }
}
