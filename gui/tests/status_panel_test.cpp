// The main window's status panel, drawn on a recording canvas.
#include "support/case_folder.h"

#include "core/input/kread.h"
#include "core/model/case_params.h"
#include "core/model/run_state.h"
#include "gui/common/canvas.h"
#include "gui/main/status_panel.h"
#include "gui/main/title_scan.h"

#include <cstring>
#include <string>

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
        {90, "Iteration: 0, Time: 0.000000 seconds or 0.000000 hours"},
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
    ActivityText.set(" Surface_tfs ");
    EXPECT_EQ(textAt(70), std::string(231, 's'));
    EXPECT_EQ(textAt(50), " Surface_tfs ");

    // A title filling the whole buffer, no terminator anywhere.
    std::memset(Title, 'x', sizeof Title);
    EXPECT_EQ(textAt(30), std::string(69, 'x'));

    // 8-bit bytes pass unchanged (shown as Latin-1 by the window).
    std::memcpy(Title + 1, "W\xE6r", 4);
    StatusText.set("Punkt \xE6");
    EXPECT_EQ(textAt(30), "W\xE6r");
    EXPECT_EQ(textAt(70), "Punkt \xE6");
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
}  // namespace
