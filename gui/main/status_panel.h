// The main window's status panel: case title, the core's activity and status
// lines, iteration and time, the progress of a run against its end, the
// residuals of the six flow equations and the window's own notice.
#pragma once

#include <string>
#include <vector>

class Canvas;

// Size of the snapshots of the core's status texts (231 characters shown at most).
constexpr int PanelTextSize = 232;

// Widest text line of the panel at its first size: from x = 50 to 10 pixels
// short of the 600 pixels of the window (a wider window gives its lines more).
constexpr double PanelTextWidth = 540;

// The progress of the running computation against its end, as the panel shows
// it; `shown` is false while no run is going (RunState, FlowRunning and
// SedimentRunActive all 0).
struct RunProgress {
    bool shown = false;
    int limit = 0;          // K 1: outer iterations or time steps at most
    bool timed = false;     // a transient or sediment run: it ends at endTime
    double endTime = 0;     // s
    double share = 0;       // 0..1 of the way to the end
    std::string line;       // the line under the iteration line
};

// From the state of the core now: a steady flow run is measured by its
// iteration against K 1 and the largest of the residuals the panel shows
// against the convergence criterion; a transient or sediment run by its time
// against the time it ends (F 335, or K 1 steps of F 17, whichever comes
// first).
RunProgress runProgress();

// The status line in words. A computation held at pause point heldAt (0:
// none) says where it is held, and at which iteration or time step of a run;
// the core's progress texts of the running computation say what they count:
// "386 ResMax: 3.20e-01 for eq: 5" the iteration (of a sediment run: the time
// step) and its largest residual with its equation, "Iter, 45" the sediment
// run's time step and the pass of its concentration solver, "Loop0 s i m"
// the water-quality step, inner iteration and constituent. Any other text
// is shown as it is.
std::string statusInWords(const std::string& status, int heldAt);

// The core's activity line in words: " MB-Flow 0 3" the flow solver's inner
// iteration, " In kread" the reading of the control file, and the other
// names of the core's steps; any other text as it is.
std::string activityInWords(const std::string& activity);
// The activity line as the panel shows it: in words while a computation is
// active, and once none is, marked as the last step of one ("Idle. Last step:
// Reading the results"), not as something still going on.
std::string activityLine(const std::string& activity);

// The equation of a residual, as the panel's residual lines name it
// ("epsilon" for 6); empty for a number that names none.
std::string equationName(int equation);

// text with the name of each equation it gives by number ("for equation 6"
// reads "for equation 6 (epsilon)"), as the panel's residual lines name them.
std::string withEquationNames(std::string text);

// The residuals of the log's last "Iter: N, Resid: ..." line (its last
// 64 kB), equations 1 to 6; false when it holds none.
bool loggedResiduals(double residual[6]);
// The six residuals the panel shows: the flow's. During a sediment run and
// after it, the log's last residual line (the sediment solvers reuse the
// residual slots after each step's flow); else MaxResidual as it stands.
void shownResiduals(double residual[6]);

// How to go on from a hold, for the line under the iteration line while a
// computation is held at a pause point: Pause > Go, and for a run also
// Commands > Stop.
std::string heldHint();

// The status line of a computation held at halt point `point` with the
// status text text: "Halted at pause point 11: PauseFlag = 11", as the batch
// program's log ends; and the line under the iteration line: nothing goes on
// from a halt, Stop ends the run with kobru_run's status for it.
std::string haltInWords(int point, const std::string& text);
std::string haltHint();

// text as at most maxLines lines of at most width pixels on canvas, broken at
// spaces where it can; the last line shortened with "..." when the rest does
// not fit.
std::vector<std::string> fitText(const Canvas& canvas, const std::string& text, double width, int maxLines);

// What the panel showed of its two texts that may not fit, and its lines.
struct PanelTexts {
    std::string status;      // the status line in words, whole
    bool statusCut = false;  // shortened on the panel
    bool noticeCut = false;  // the notice did not fit the lines it had
    // Every text line of the panel, top down, each whole (also where the
    // panel cut it) without trailing blanks, empty ones left out: what
    // Ctrl+C copies.
    std::vector<std::string> lines;
};

// Draws the whole panel from the current state of the core: a white rectangle
// of the client area (600 x 400 at least) with the default pen, then the
// text lines at x = 50, as wide as the area leaves. The texts are
// copied through their guarded snapshots and the numbers read once. The
// status line is shown in words (statusInWords) and shortened when too long
// for the window (the window's tooltip may hold it whole); the iteration line
// counts against K 1 while a run goes, with the progress line (while held:
// how to go on) and a gauge below it; notice, the window's own last
// confirmation or refusal (a run's end: one line of the log a line), is drawn
// below the residuals, each line broken at spaces, down to the bottom of the
// area (two lines at least; the last shortened with "..." when more follow).
PanelTexts drawStatusPanel(Canvas& canvas, const std::string& notice = std::string(), double width = 600,
                           double height = 400);
