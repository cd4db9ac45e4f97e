// The main window's status panel, drawn on a recording canvas.
#include "support/case_folder.h"

#include "core/input/kread.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/flow/convergence_monitor.h"
#include "core/run/computation_guard.h"
#include "gui/common/canvas.h"
#include "gui/main/status_panel.h"
#include "gui/main/title_scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
using Kind = RecordingCanvas::Kind;

void resetPanelState() {
    std::memset(Title, 0, sizeof Title);
    StatusText.set("");
    ActivityText.set("");
    Iter = 0;
    stimet = 0;
    for (double& r : MaxResidual) r = 0;
}

class StatusPanelTest : public ::testing::Test {
protected:
    void SetUp() override { resetPanelState(); }
    void TearDown() override { resetPanelState(); }

    // The text drawn with its top-left corner at (50, y); fails when none or several.
    std::string textAt(int y) {
        RecordingCanvas canvas;
        drawStatusPanel(canvas);
        std::string found;
        int count = 0;
        for (const RecordingCanvas::Primitive& p : canvas.primitives())
            if (p.kind == Kind::Text && p.ys[0] == y) {
                found = p.text;
                ++count;
                EXPECT_EQ(p.xs[0], 50);
            }
        EXPECT_EQ(count, 1) << "texts at y " << y;
        return found;
    }
};

TEST_F(StatusPanelTest, ZeroStateDrawsTheRectangleAndTenLines) {
    RecordingCanvas canvas;
    drawStatusPanel(canvas);
    const auto& prims = canvas.primitives();
    ASSERT_EQ(prims.size(), 11u);

    const RecordingCanvas::Primitive& rect = prims[0];
    EXPECT_EQ(rect.kind, Kind::Rectangle);
    EXPECT_EQ(rect.xs, (std::vector<int>{0, 600}));
    EXPECT_EQ(rect.ys, (std::vector<int>{0, 400}));
    EXPECT_EQ(rect.brush.mode, RecordingCanvas::Brush::Mode::Solid);
    EXPECT_EQ(rect.brush.colour, (CanvasColour{255, 255, 255}));
    EXPECT_TRUE(rect.pen.isDefault);

    const struct {
        int y;
        const char* text;
    } lines[] = {
        {30, ""},
        {50, ""},
        {70, ""},
        {90, "Iteration: 0, steady flow (no time)"},
        {150, "Residual x-direction: 0.000000"},
        {170, "Residual y-direction: 0.000000"},
        {190, "Residual z-direction: 0.000000"},
        {210, "Residual pressure: 0.000000"},
        {230, "Residual k: 0.000000"},
        {250, "Residual epsilon: 0.000000"},
    };
    for (std::size_t i = 0; i < 10; ++i) {
        const RecordingCanvas::Primitive& p = prims[i + 1];
        SCOPED_TRACE(lines[i].y);
        EXPECT_EQ(p.kind, Kind::Text);
        EXPECT_EQ(p.xs[0], 50);
        EXPECT_EQ(p.ys[0], lines[i].y);
        EXPECT_EQ(p.text, lines[i].text);
        EXPECT_TRUE(p.pen.isDefault);
        EXPECT_FALSE(p.textColourSet) << "the window's default text colour";
    }
}

TEST_F(StatusPanelTest, NumbersFormatWithSixDecimals) {
    // Distinct residuals per equation catch a line showing the wrong equation.
    for (int e = 1; e <= 6; ++e) MaxResidual[e] = e + 0.25;
    MaxResidual[0] = 99;
    MaxResidual[7] = 99;
    EXPECT_EQ(textAt(150), "Residual x-direction: 1.250000");
    EXPECT_EQ(textAt(170), "Residual y-direction: 2.250000");
    EXPECT_EQ(textAt(190), "Residual z-direction: 3.250000");
    EXPECT_EQ(textAt(210), "Residual pressure: 4.250000");
    EXPECT_EQ(textAt(230), "Residual k: 5.250000");
    EXPECT_EQ(textAt(250), "Residual epsilon: 6.250000");

    const struct {
        double residual;
        const char* line;
    } small[] = {{4.9e-7, "Residual x-direction: 0.000000"}, {2.4e-6, "Residual x-direction: 0.000002"}};
    for (const auto& s : small) {
        MaxResidual[1] = s.residual;
        EXPECT_EQ(textAt(150), s.line);
    }

    Iter = 12;
    stimet = 7200;
    EXPECT_EQ(textAt(90), "Iteration: 12, Time: 7200.000000 seconds or 2.000000 hours");
    // A huge time is cut, not written past the line buffer.
    stimet = 1e300;
    EXPECT_EQ(textAt(90).compare(0, 22, "Iteration: 12, Time: 1"), 0);
}

TEST_F(StatusPanelTest, TextsAreBoundedSnapshots) {
    StatusText.set(std::string(300, 's'));
    ActivityText.set(" Groundwater ");
    // Shortened to the window's width (7 pixels a character on this canvas).
    EXPECT_EQ(textAt(70), std::string(74, 's') + "...");
    ASSERT_TRUE(tryBeginComputation());
    EXPECT_EQ(textAt(50), " Groundwater ") << "a text with no words of its own, as it is";
    endComputation();

    // A title filling the whole buffer, no terminator anywhere.
    std::memset(Title, 'x', sizeof Title);
    EXPECT_EQ(textAt(30), std::string(69, 'x'));

    // 8-bit bytes pass unchanged (shown as Latin-1 by the window).
    std::memcpy(Title + 1, "W\xE6r", 4);
    StatusText.set("Punkt \xE6");
    EXPECT_EQ(textAt(30), "W\xE6r");
    EXPECT_EQ(textAt(70), "Punkt \xE6");
}

// While a computation runs the panel measures it against its end: a steady
// flow by its iteration of K 1 and its largest residual against the
// criterion, a transient or sediment run by its time against the time it ends
// (K 1 steps or F 335, whichever comes first), with a gauge of the share.
TEST_F(StatusPanelTest, ARunCountsAgainstItsEnd) {
    const int k1 = Kint(1, 1);
    const double f17 = Freal(17), f335 = Freal(335);
    const struct {
        const char* name;
        int runState, sediment, limit, iteration;
        double dt, time, endTime, residual;
        const char* iterationLine;
        const char* progressLine;
        int gaugeFill;  // pixels of the 98 inside the gauge
    } cases[] = {
        {"steady flow", 1, 0, 5000, 1347, 0, 0, 1e50, 4.405424e-2,
         "Iteration: 1347 of 5000, steady flow (no time)",
         "Largest residual 4.405e-02, converged below 1.0e-03", 26},
        {"transient flow", 1, 0, 5400, 2898, 10, 28980, 1e50, 0.5,
         "Iteration: 2898 of 5400, Time: 28980.000000 seconds or 8.050000 hours",
         "Time: 28980 s of 54000 s (15.00 hours), 54 % done", 52},
        {"sediment run ending at F 335", 2, 1, 1000, 10, 60, 600, 3000, 0.5,
         "Iteration: 10 of 1000, Time: 600.000000 seconds or 0.166667 hours",
         "Time: 600 s of 3000 s (0.83 hours), 20 % done", 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunState = c.runState;
        SedimentRunActive = c.sediment;
        Kint(1, 1) = c.limit;
        Iter = c.iteration;
        Freal(17) = c.dt;
        Freal(335) = c.endTime;
        stimet = c.time;
        // The residual lines the panel shows; the convergence test's ResMax
        // of an earlier iteration (or none yet) is not what the user sees.
        for (int e = 1; e <= 6; ++e) MaxResidual[e] = c.residual / (e + 1);
        MaxResidual[4] = c.residual;
        ResMax = 0;
        EXPECT_EQ(textAt(90), c.iterationLine);
        EXPECT_EQ(textAt(110), c.progressLine);
        RecordingCanvas canvas;
        drawStatusPanel(canvas);
        std::vector<int> rectangleWidths;
        for (const RecordingCanvas::Primitive& p : canvas.primitives())
            if (p.kind == Kind::Rectangle) rectangleWidths.push_back(p.xs[1]);
        EXPECT_EQ(rectangleWidths, (std::vector<int>{600, 100, c.gaugeFill})) << "panel, gauge, its filled share";
    }
    RunState = 0;
    SedimentRunActive = 0;
    Kint(1, 1) = k1;
    Freal(17) = f17;
    Freal(335) = f335;
    ResMax = 0;
    for (double& r : MaxResidual) r = 0;
    Iter = 12;
    stimet = 0;
    // Over: the plain line again, and no progress line.
    EXPECT_EQ(textAt(90), "Iteration: 12, steady flow (no time)");
    RecordingCanvas idle;
    drawStatusPanel(idle);
    for (const RecordingCanvas::Primitive& p : idle.primitives()) EXPECT_NE(p.ys[0], 110);
}

// The status line in words: where a computation is held and at which
// iteration or time step, and the core's progress texts of a running
// computation as what they count; any other text as it is. While a
// computation is held, the line under the iteration line says how to go on.
TEST_F(StatusPanelTest, TheStatusLineSaysInWordsWhatTheRunIsDoing) {
    const struct {
        const char* name;
        int runState, sediment, iteration, heldAt;
        const char* status;
        const char* shown;
    } cases[] = {
        {"held in a flow run", 1, 0, 12, 3, "PauseFlag = 3", "Held before the SIMPLE corrections, iteration 12"},
        {"held after the corrections", 1, 0, 12, 4, "PauseFlag = 4", "Held after the SIMPLE corrections, iteration 12"},
        {"held in a sediment run", 2, 1, 540, 60, "PauseFlag = 60", "Held after the bed change, time step 540"},
        {"held before the bed change", 2, 1, 540, 12, "PauseFlag = 12", "Held before the bed change, time step 540"},
        {"a reader held", 0, 0, 0, 5, "PauseFlag = 5, before interpolation", "Held before the grid regeneration"},
        {"a point with no item", 1, 0, 7, 40, "PauseFlag = 40", "Held at pause point 40, iteration 7"},
        {"flow progress", 1, 0, 386, 0, "386 ResMax: 3.20e-01 for eq: 5",
         "Iteration 386: largest residual 3.20e-01 (k)"},
        {"sediment run's flow", 2, 1, 386, 0, "386 ResMax: 3.20e-01 for eq: 5",
         "Time step 386: largest flow residual 3.20e-01 (k)"},
        {"all residuals zero", 1, 0, 1, 0, "1 ResMax: 0.00e+00 for eq: 0", "Iteration 1: largest residual 0.00e+00"},
        {"sediment concentrations", 2, 1, 45, 0, "Iter, 3   ",
         "Time step 45: sediment concentrations, solver pass 4"},
        {"water quality", 1, 0, 0, 0, "Loop0 2 0 1", "Water quality: step 3, inner iteration 1, constituent 2"},
        {"another text", 2, 1, 45, 0, " Bedchanges                     ", " Bedchanges                     "},
        {"a verdict", 0, 0, 80, 0, "Solution converged", "Solution converged"},
        {"a verdict names its equation as the residual lines do", 0, 0, 50, 0,
         "Solution not converged after 50 iterations, largest residual 8.56e+02 for equation 6",
         "Solution not converged after 50 iterations, largest residual 8.56e+02 for equation 6 (epsilon)"},
        {"a sediment step's equation", 0, 0, 5, 0, "flow above its limit with 2.00e-01 for equation 4; next",
         "flow above its limit with 2.00e-01 for equation 4 (pressure); next"},
        {"no such equation", 0, 0, 5, 0, "largest residual 1 for equation 0", "largest residual 1 for equation 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunState = c.runState;
        SedimentRunActive = c.sediment;
        Iter = c.iteration;
        EXPECT_EQ(statusInWords(c.status, c.heldAt), c.shown);
    }
    RunState = 1;
    EXPECT_EQ(heldHint(), "Pause > Go goes on; Commands > Stop ends the run");
    RunState = 0;
    SedimentRunActive = 0;
    EXPECT_EQ(heldHint(), "Pause > Go goes on") << "a reader has no run to stop";
    Iter = 0;
}

// The core's activity line as a user reads it: what the program is doing,
// never its internal names ("MB-Flow 0 1", "In kread").
TEST_F(StatusPanelTest, TheActivityLineSaysWhatTheProgramDoes) {
    const struct {
        const char* core;
        const char* shown;
    } cases[] = {
        {" MB-Flow 0 1           ", "Water flow: inner iteration 1"},
        {" MB-Flow 1 3           ", "Water flow: inner iteration 3 (slide mode)"},
        {" MB-Flow new 4     ", "Water flow (F 328 driver): inner iteration 4"},
        {" MB-Flow fast 2          ", "Water flow (fast driver): inner iteration 2"},
        {" MB-Flow 2D ", "Water flow: depth-averaged (2D)"},
        {" In kread         ", "Reading the control file"},
        {" Surface ", "Water surface update"},
        {"Slide movement", "Slide movement"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(activityInWords(c.core), c.shown) << "'" << c.core << "'";
    ActivityText.set(" MB-Flow 0 1           ");
    RunState = 1;
    EXPECT_EQ(textAt(50), "Water flow: inner iteration 1") << "the panel's activity line in words";
    RunState = 0;
}

// Once no computation is active, the core's last activity is shown as the
// last step of one, not as something going on ("Reading the results" stood
// after the run had ended); while one is active (a run, a reader, a held
// computation), as it is.
TEST_F(StatusPanelTest, TheActivityLineOfNoComputationSaysItIsIdle) {
    const struct {
        const char* name;
        bool guard;    // a computation holds the guard (a reader, the start-up run)
        int runState;  // a water-flow run's flag
        const char* core;
        const char* shown;
    } cases[] = {
        {"a reader reading", true, 0, " Readres-reading results ", "Reading the results"},
        {"a flow run", false, 1, " MB-Flow 0 3 ", "Water flow: inner iteration 3"},
        {"the reader done", false, 0, " Readres-reading results ", "Idle. Last step: Reading the results"},
        {"the flow run done", false, 0, " MB-Flow 0 3 ", "Idle. Last step: Water flow: inner iteration 3"},
        {"nothing done yet", false, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.guard) {
            ASSERT_TRUE(tryBeginComputation());
        }
        RunState = c.runState;
        ActivityText.set(c.core);
        EXPECT_EQ(textAt(50), c.shown);
        EXPECT_EQ(activityLine(c.core), c.shown);
        RunState = 0;
        if (c.guard) endComputation();
    }
}

// What Ctrl+C copies: the panel's lines top down, each whole where the
// panel cut it (the status line, the notice), empty ones left out.
TEST_F(StatusPanelTest, ThePanelsLinesWholeForACopy) {
    std::strcpy(Title + 1, "Reach");
    const std::string status = "Solution not converged after 50 iterations, " + std::string(120, 'r');
    StatusText.set(status);
    Iter = 50;
    for (int e = 1; e <= 6; ++e) MaxResidual[e] = 0.5 * e;
    const std::string notice = "12:00:01 Start-up run (kobru_run status 3): " + std::string(500, 'n');
    RecordingCanvas canvas;
    const PanelTexts shown = drawStatusPanel(canvas, notice);
    EXPECT_TRUE(shown.statusCut);
    EXPECT_TRUE(shown.noticeCut);
    const std::vector<std::string> expected = {
        "Reach", status, "Iteration: 50, steady flow (no time)", "Residual x-direction: 0.500000",
        "Residual y-direction: 1.000000", "Residual z-direction: 1.500000", "Residual pressure: 2.000000",
        "Residual k: 2.500000", "Residual epsilon: 3.000000", notice};
    EXPECT_EQ(shown.lines, expected);
}

// A run through all its K 1 steps leaves the step counter one past the last
// ("Iteration: 41" after 40 steps); the panel counts the steps done.
TEST_F(StatusPanelTest, TheIterationLineCountsTheStepsDone) {
    const int k1 = Kint(1, 1);
    const double f17 = Freal(17);
    const struct {
        const char* name;
        int sediment, counter;
        const char* line;
    } cases[] = {
        {"a sediment run through its 40 steps", 0, 41, "Iteration: 40, Time: "},
        {"a sediment run stopped at step 12", 0, 12, "Iteration: 12, Time: "},
        {"a sediment run at its step 39", 1, 39, "Iteration: 39 of 40, Time: "},
        {"a sediment run at its last step", 1, 40, "Iteration: 40 of 40, Time: "},
    };
    Kint(1, 1) = 40;
    Freal(17) = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SedimentRunActive = c.sediment;
        Iter = c.counter;
        stimet = 60.0 * std::min(c.counter, 40);
        const std::string line = textAt(90);
        EXPECT_EQ(line.compare(0, std::strlen(c.line), c.line), 0) << line;
    }
    SedimentRunActive = 0;
    Kint(1, 1) = k1;
    Freal(17) = f17;
}

// The time line of a steady flow says it is steady ("Time: 0.000000 seconds"
// read as a run that had not got going); a run with a time step, a sediment
// run and any time past 0 show the time.
TEST_F(StatusPanelTest, TheTimeLineShowsATimeOnlyWhereTheRunHasOne) {
    const double f17 = Freal(17);
    const struct {
        const char* name;
        double dt, time;
        int sediment;
        const char* line;
    } cases[] = {
        {"steady", 0, 0, 0, "Iteration: 7, steady flow (no time)"},
        {"transient at its start", 10, 0, 0, "Iteration: 7, Time: 0.000000 seconds or 0.000000 hours"},
        {"a time read from a result", 0, 3600, 0, "Iteration: 7, Time: 3600.000000 seconds or 1.000000 hours"},
        {"a sediment run", 0, 0, 1, "Iteration: 7 of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Iter = 7;
        Freal(17) = c.dt;
        stimet = c.time;
        SedimentRunActive = c.sediment;
        const std::string line = textAt(90);
        EXPECT_EQ(line.compare(0, std::strlen(c.line), c.line), 0) << line;
        EXPECT_EQ(line.find("steady") != std::string::npos, std::string(c.line).find("steady") != std::string::npos)
            << line;
    }
    SedimentRunActive = 0;
    Freal(17) = f17;
}

// The window's notice (its last confirmation or refusal) goes below the
// residuals, broken at spaces over two lines at most; what the two cannot
// hold ends in "..." (the window's tooltip has it whole).
TEST_F(StatusPanelTest, TheNoticeWrapsOverTwoLinesBelowTheResiduals) {
    const std::string longNotice = "12:00:01 Save koordina: Have written koordina, koosurf.1, koosurf.2, "
                                   "koosurf.3, koosurf.4 and 2 more";
    RecordingCanvas canvas;
    drawStatusPanel(canvas, longNotice);
    std::vector<std::string> lines;
    for (const RecordingCanvas::Primitive& p : canvas.primitives())
        if (p.kind == Kind::Text && p.ys[0] >= 280) lines.push_back(p.text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0] + " " + lines[1], longNotice);
    for (const std::string& l : lines) EXPECT_LE(7.0 * l.size(), PanelTextWidth);

    const std::vector<std::string> cut = fitText(canvas, std::string(200, 'n'), PanelTextWidth, 2);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1].substr(cut[1].size() - 3), "...");
    EXPECT_TRUE(fitText(canvas, "", PanelTextWidth, 2).empty());
}

// A run's end: one line of the log a line of the notice, each broken at
// spaces, down to the bottom of the panel; a taller window shows more, and
// the copy holds every line whole.
TEST_F(StatusPanelTest, ARunsEndShowsItsLinesDownToTheBottom) {
    const std::string notice = "12:00:01 Start-up run (kobru_run status 3): Solution not converged after 300 "
                               "iterations\nThe residual of equation 6 is largest in cell 395 (grid column i 5, j 4, "
                               "layer 8 of 9 from the bed)\nThe water surface (F 36 0 with G 6) was not updated in "
                               "the run: give K 1 more iterations\nA fourth line\nA fifth line\nA sixth line";
    auto shownLines = [&notice](double height, bool& cut) {
        RecordingCanvas canvas;
        const PanelTexts shown = drawStatusPanel(canvas, notice, 600, height);
        cut = shown.noticeCut;
        std::vector<std::string> lines;
        for (const RecordingCanvas::Primitive& p : canvas.primitives())
            if (p.kind == Kind::Text && p.ys[0] >= 280) lines.push_back(p.text);
        EXPECT_EQ(std::count(shown.lines.begin(), shown.lines.end(), "A sixth line"), 1);
        return lines;
    };
    bool cut = false;
    const std::vector<std::string> small = shownLines(340, cut);
    ASSERT_EQ(small.size(), 2u);
    EXPECT_TRUE(cut);
    EXPECT_EQ(small[1].substr(small[1].size() - 3), "...");
    const std::vector<std::string> tall = shownLines(700, cut);
    EXPECT_FALSE(cut);
    EXPECT_EQ(tall.front(), "12:00:01 Start-up run (kobru_run status 3): Solution not converged after 300");
    EXPECT_EQ(tall.back(), "A sixth line");
    EXPECT_EQ(std::count(tall.begin(), tall.end(), "A fourth line"), 1);
}

// The start-up word first, then the control-file reader's whole title line.
class StatusPanelStartupTest : public CaseFolderTest {};

TEST_F(StatusPanelStartupTest, TitleLineBeforeAndAfterTheReader) {
    const struct {
        const char* name;
        const char* control;  // null: no control file at start-up
        const char* scanned;
        const char* afterReader;
    } cases[] = {
        {"title line", "T Weir study 3\nG 1 21 6 11 1\n", "Weir", " Weir study 3 "},
        {"no control file", nullptr, "Have not found file 'control' ", "Have not found file 'control' "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("control");
        if (c.control) writeFile("control", c.control);
        scanProvisionalTitle("control");
        RecordingCanvas before;
        drawStatusPanel(before);
        EXPECT_EQ(before.primitives()[1].text, c.scanned);

        if (!c.control) writeFile("control", "no values given\n");  // as the start-up run creates it
        kread();
        RecordingCanvas after;
        drawStatusPanel(after);
        EXPECT_EQ(after.primitives()[1].text, c.afterReader);
        resetCaseState();
    }
}
// During a sediment run and after it the solvers of the sediment and the bed
// reuse the residual slots after each step's flow: the panel shows the flow's
// residuals of the log's last residual line; a steady run's own are live.
class PanelResiduals : public CaseFolderTest {
protected:
    void TearDown() override {
        SedimentRunActive = 0;
        recordSedimentFlowSummary(SedimentFlowSummary{});
        resetPanelState();
        CaseFolderTest::TearDown();
    }
};

TEST_F(PanelResiduals, SedimentRunsShowTheFlowsResidualsAsTheLogPrintsThem) {
    logPrintf("Iter: 3, Resid: 8.69e-01 1.16e-03 4.44e-02 1.91e+00 2.25e+01 0.00e+00\n");
    logPrintf("Iter: 4, Resid: 8.20e-01 1.03e-03 3.57e-02 1.86e+00 2.59e+01 1.06e-02\n");
    logPrintf("Continuity: Bedchange 1.59691 kg, Inflow 2.35814 kg, Outflow 0.40647 kg\n");
    const std::vector<std::string> logged = {"Residual x-direction: 0.820000", "Residual y-direction: 0.001030",
                                             "Residual z-direction: 0.035700", "Residual pressure: 1.860000",
                                             "Residual k: 25.900000",          "Residual epsilon: 0.010600"};
    const std::vector<std::string> live = {"Residual x-direction: 1.000000", "Residual y-direction: 2.000000",
                                           "Residual z-direction: 3.000000", "Residual pressure: 4.000000",
                                           "Residual k: 5.000000",           "Residual epsilon: 6.627504"};
    const struct {
        const char* name;
        int sedimentRun;      // SedimentRunActive
        bool sedimentEnded;   // a sediment run's summary recorded
        bool fromLog;
    } cases[] = {
        {"a sediment run going", 1, false, true},
        {"a sediment run ended", 0, true, true},
        {"a steady flow run", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double slots[6] = {1, 2, 3, 4, 5, 6.627504};
        for (int e = 1; e <= 6; ++e) MaxResidual[e] = slots[e - 1];
        SedimentRunActive = c.sedimentRun;
        SedimentFlowSummary summary;
        summary.any = c.sedimentEnded;
        recordSedimentFlowSummary(summary);
        RecordingCanvas canvas;
        drawStatusPanel(canvas);
        std::vector<std::string> shown;
        for (const RecordingCanvas::Primitive& p : canvas.primitives())
            if (p.kind == Kind::Text && p.ys[0] >= 150 && p.ys[0] <= 250) shown.push_back(p.text);
        EXPECT_EQ(shown, c.fromLog ? logged : live);
    }
}

}  // namespace
