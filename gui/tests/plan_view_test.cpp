// The plan-view picture on a recording canvas, over a two-block box grid.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/computation_guard.h"
#include "core/surface/cross_section_levels.h"
#include "gui/common/canvas.h"
#include "gui/common/legend_numbers.h"
#include "gui/tests/recorded.h"
#include "gui/views/arrow_heads.h"
#include "gui/views/plan_view.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {
namespace plan_view_test {

namespace {
using namespace recorded;

// The pixel numbers below follow from this size: the scale bar, for example, is expected at y =
// 390, which is H - 50.
constexpr int W = 600, H = 440;
// The 1e-5 in the extent makes the scale 99.9998 and not 100. Casts to int therefore land one
// below the round number: half the scale, 49.9999, becomes 49.
const double S0 = 600 / (6.0 + 1e-5);
// The largest speed of a uniform unit flow plus 0.001. The small term keeps the arrow scale finite
// when nothing moves, as StillWaterAndTheExtentOfAllBlocks checks.
const double Vmax = 1.0 + 0.001;
const CanvasColour Green{0, 255, 0}, Magenta{255, 0, 255}, Black{0, 0, 0};

// Two blocks side by side in x: 4 + 3 columns, 3 across, 2 cells high. The
// drawn extent runs over the grid points istart..iend, jstart..jend: x 1..7,
// y 1..3, so the fitted scale is 600 / 6 pixels per metre.
BoxGridShape twoBlocks() {
    BoxGridShape s;
    s.nx1 = 4;
    s.nx2 = 3;
    s.ny = 3;
    s.nz = 2;
    return s;
}

// Draws the box grid through drawPlanView and hands back the recorded primitives. Tests change
// view, options and the global model arrays after SetUp, and the next draw() picks the changes up.
class PlanViewTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        buildBoxGrid(shape);
        // MapBlock is a global. 0 draws both blocks, 1 or 2 just that block; TearDown sets it to 1
        // again so that a test's choice does not reach the next one.
        MapBlock = 0;
        // Half the fitted scale, moved right: every column lies inside the area.
        view.MapZoom = 0.5;
        // With these offsets a point x lands at 100 + (x - 1) * 50 pixels, so the west side at x =
        // 0 comes to 51 and the east side at x = 7 close to 400. OffsetY counts upward from the
        // bottom edge.
        view.OffsetX = 100;
        view.OffsetY = 100;
    }
    void TearDown() override {
        MapBlock = 1;
        CaseFolderTest::TearDown();
    }

    // Each call records on a fresh canvas, so two pictures never mix. The result is returned by
    // value and outlives the canvas.
    std::vector<Prim> draw() {
        RecordingCanvas canvas;
        drawPlanView(canvas, W, H, view, options);
        return canvas.primitives();
    }
    // Cells count from 1 to NoCells. All levels get the same velocity, so the arrows do not depend
    // on which level is drawn.
    void uniformVelocity(double u, double v) {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = u;
            Cyvel[c] = v;
        }
    }

    BoxGridShape shape = twoBlocks();
    ViewState view;
    PlanViewOptions options;
};

// Tells cell numbers from the frame's texts by height alone: 50 is the time, 80 the block line, H
// - 35 the scale bar and H - 30 the legend. A frame text placed at a new height has to be added
// here, or it counts as a cell number. The multiset ignores drawing order but keeps duplicates.
std::multiset<std::string> cellTexts(const std::vector<Prim>& ps) {
    std::multiset<std::string> out;
    for (const Prim& p : ps)
        if (p.kind == Kind::Text && p.ys[0] != 50 && p.ys[0] != 80 && p.ys[0] != H - 35 && p.ys[0] != H - 30)
            out.insert(p.text);
    return out;
}
// Skips the nine characters of "Velocity "; atof then stops at the first character that is not
// part of the number. -1 means that no legend was drawn.
double legendSpeed(const std::vector<Prim>& ps) {
    const Prim* t = findText(ps, "Velocity ");
    return t ? std::atof(t->text.c_str() + 9) : -1;
}
// Shaft lengths of the green arrows (every third green line is a shaft).
std::vector<int> shaftLengths(const std::vector<Prim>& ps) {
    // The length is the difference in x alone, so it is right only for flow along x. The bound k +
    // 2 drops an incomplete group at the end.
    std::vector<int> out;
    const auto green = linesWithPen(ps, Green, 1, PenStyle::Solid);
    for (std::size_t k = 0; k + 2 < green.size(); k += 3) out.push_back(green[k]->xs[1] - green[k]->xs[0]);
    return out;
}
}  // namespace

// In the first case 80 pixels are halved to 40, 20 and 10, and the head lines end 10 pixels to
// each side of the shaft, 30 behind the tip. For -7 the halvings give -3, -1 and 0, so both ends
// fall on the shaft; rounding down instead would give -4, -2 and -1 and spread them.
TEST(ArrowHeads, ThreeHalvingsTowardZero) {
    const struct {
        int x0, y0, x1, y1;
        ArrowHead want;
    } cases[] = {
        {100, 100, 180, 100, {150, 110, 150, 90}},  // eastward, 80 px
        {100, 100, 100, 20, {110, 50, 90, 50}},     // northward (y down)
        {0, 0, 0, 0, {0, 0, 0, 0}},                 // zero length stays a point
        {0, 0, -7, 0, {-4, 0, -4, 0}},              // halving truncates toward zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x1);
        const ArrowHead h = arrowHeads(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(h.x1, c.want.x1);
        EXPECT_EQ(h.y1, c.want.y1);
        EXPECT_EQ(h.x2, c.want.x2);
        EXPECT_EQ(h.y2, c.want.y2);
    }
    // Clamped pixel coordinates do not overflow.
    const ArrowHead far = arrowHeads(-PixelLimit, PixelLimit, PixelLimit, -PixelLimit);
    // The ends lie 2 * PixelLimit apart on both axes, so the difference has to fit into an int as
    // well, not just the coordinates.
    EXPECT_LE(std::abs(far.x1), PixelLimit);
    EXPECT_LE(std::abs(far.y2), PixelLimit);
}

TEST_F(PlanViewTest, FrameTextsAndScaleBar) {
    stimet = 12.5;
    MapBlock = 1;
    options.PlanLevel = 2;
    const auto ps = draw();
    ASSERT_FALSE(ps.empty());
    // The background must be the first primitive, since a filled rectangle covers whatever was
    // drawn before it.
    const Prim& clear = ps.front();
    EXPECT_EQ(clear.kind, Kind::Rectangle);
    EXPECT_EQ(clear.xs, (std::vector<int>{0, 600}));
    EXPECT_EQ(clear.ys, (std::vector<int>{0, 440}));
    EXPECT_EQ(clear.brush.mode, RecordingCanvas::Brush::Mode::Solid);
    EXPECT_EQ(clear.brush.colour, (CanvasColour{255, 255, 255}));
    EXPECT_EQ(clear.pen.colour, Black);
    EXPECT_EQ(clear.pen.width, 1);

    const Prim* time = findText(ps, "Time ");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text, "Time 12.500000 sec.");
    EXPECT_EQ(time->xs[0], 50);
    EXPECT_EQ(time->ys[0], 50);
    const Prim* block = findText(ps, "Block ");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->text, "Block 1, level 2");
    EXPECT_EQ(block->ys[0], 80);

    // The bar: the longest round length within a third of the width.
    const double s = 0.5 * S0;
    // A third of the width is 200 pixels, which at just under 50 pixels per metre is a little over
    // 4 metres. Rounding down to a round length may shorten the bar, but it must stay longer than
    // 200 * 2 / 5 = 80 pixels.
    const double metres = roundLength(200 / s);
    const int end = 220 + static_cast<int>(metres * s);
    EXPECT_GT(end, 220 + 200 * 2 / 5);
    EXPECT_TRUE(hasLine(ps, 220, 390, end, 390));
    EXPECT_TRUE(hasLine(ps, 220, 395, 220, 385));
    EXPECT_TRUE(hasLine(ps, end, 395, end, 385));
    char want[64];
    std::snprintf(want, sizeof want, "%.2lf meters", metres);
    const Prim* bar = findText(ps, want);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->xs[0], 250);
    EXPECT_EQ(bar->ys[0], 405);
    EXPECT_EQ(findText(ps, "Velocity"), nullptr) << "no legend while vectors are hidden";
}

TEST_F(PlanViewTest, ArrowsLegendAndZoom) {
    uniformVelocity(1.0, 0.0);
    view.VectorsShown = 1;
    // Pixels per unit of speed: 99.9998 / 1.001 = 99.9, so a shaft is 99 pixels long after
    // truncation. The full S0 is used although MapZoom is 0.5, because the zoom must not change
    // the arrows.
    const double m = S0 / Vmax;
    const auto ps = draw();
    const auto shafts = shaftLengths(ps);
    ASSERT_EQ(shafts.size(), 21u) << "one arrow per column of both blocks";
    for (int len : shafts) EXPECT_EQ(len, static_cast<int>(m));
    // Every arrow's head lines are those of its shaft.
    const auto green = linesWithPen(ps, Green, 1, PenStyle::Solid);
    // Green lines come in threes: the shaft, then two head lines that both start at the shaft's
    // tip.
    for (std::size_t k = 0; k + 2 < green.size(); k += 3) {
        const Prim& shaft = *green[k];
        const ArrowHead h = arrowHeads(shaft.xs[0], shaft.ys[0], shaft.xs[1], shaft.ys[1]);
        EXPECT_TRUE(isLine(*green[k + 1], shaft.xs[1], shaft.ys[1], h.x1, h.y1));
        EXPECT_TRUE(isLine(*green[k + 2], shaft.xs[1], shaft.ys[1], h.x2, h.y2));
    }
    const auto legend = linesWithPen(ps, Magenta, 1, PenStyle::Solid);
    ASSERT_EQ(legend.size(), 3u);
    // The legend arrow has a fixed shape: 80 pixels long, with a head reaching 30 back and 20 to
    // each side. That is wider than the 10 that arrowHeads gives a shaft of this length.
    EXPECT_TRUE(isLine(*legend[0], 50, 380, 130, 380));
    EXPECT_TRUE(isLine(*legend[1], 100, 360, 130, 380));
    EXPECT_TRUE(isLine(*legend[2], 100, 400, 130, 380));
    const Prim* text = findText(ps, "Velocity ");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->xs[0], 50);
    EXPECT_EQ(text->ys[0], 410);
    // The text names the speed that an 80 pixel arrow stands for: 80 / 99.9 = 0.8008.
    EXPECT_NEAR(legendSpeed(ps), 80 / (1e-15 + m), 1e-5);

    // The map zoom leaves the arrows and the legend; the vector factor does not.
    const struct {
        double zoom, vectorScale;
        double lengthFactor;
    } steps[] = {{0.6, 1.0, 1.0}, {0.48, 1.0, 1.0}, {0.5, 1.3, 1.3}};
    // The last step lengthens the arrows to 99.9 * 1.3 = 129.87, drawn as 129, and the legend
    // speed drops to 0.8008 / 1.3 = 0.616 because its arrow keeps its 80 pixels.
    for (const auto& st : steps) {
        SCOPED_TRACE(st.zoom * 10 + st.vectorScale);
        view.MapZoom = st.zoom;
        view.VectorScale = st.vectorScale;
        const auto zoomed = draw();
        ASSERT_EQ(shaftLengths(zoomed).size(), 21u);
        for (int len : shaftLengths(zoomed)) EXPECT_EQ(len, static_cast<int>(S0 / Vmax * st.vectorScale));
        EXPECT_NEAR(legendSpeed(zoomed), 80 / (1e-15 + m * st.lengthFactor), 1e-5);
    }
}

TEST_F(PlanViewTest, StillWaterAndTheExtentOfAllBlocks) {
    uniformVelocity(0.0, 0.0);
    view.VectorsShown = 1;
    MapBlock = 1;
    const auto one = draw();
    for (int len : shaftLengths(one)) EXPECT_EQ(len, 0);
    EXPECT_EQ(shaftLengths(one).size(), 12u) << "block 1 only";
    // With no flow only the 0.001 is left as the divisor, so the legend speed is about 0.0008. It
    // is compared as a ratio, since an absolute tolerance of 1e-5 would be coarse for so small a
    // value.
    const double m = S0 / 0.001;
    EXPECT_NEAR(legendSpeed(one) / (80 / m), 1.0, 1e-5);
    // Block 2 alone: same scale, so the same scale-bar text.
    MapBlock = 2;
    const auto two = draw();
    EXPECT_EQ(shaftLengths(two).size(), 9u);
    auto barText = [](const std::vector<Prim>& ps) {
        for (const Prim& p : ps)
            if (p.kind == Kind::Text && p.text.find(" meters") != std::string::npos) return p.text;
        return std::string();
    };
    EXPECT_EQ(barText(one), barText(two));
    // Two missing texts would be equal too, so the comparison above needs this check.
    EXPECT_FALSE(barText(one).empty());
}

TEST_F(PlanViewTest, BoundaryPensByFlowFlag) {
    // West side of block 1 a discharge side, east side of block 2 open, the
    // rest of the outline walls (as the box builds them).
    for (int iy = 0; iy < shape.ny; ++iy) {
        // The flags are set on faces of the bottom cells. Columns count from 0 across both blocks,
        // so 6 is the last of the 4 + 3.
        Fflagflow[Csurfw[boxCell(shape, 0, iy, 0)]] = 1;
        Fflagflow[Csurfe[boxCell(shape, 6, iy, 0)]] = 0;
    }
    const auto ps = draw();
    const auto open = linesWithPen(ps, {128, 0, 0}, 2, PenStyle::Solid);
    const auto discharge = linesWithPen(ps, {0, 0, 255}, 1, PenStyle::Solid);
    const auto walls = linesWithPen(ps, {64, 64, 255}, 1, PenStyle::Dot);
    EXPECT_EQ(open.size(), 3u);
    EXPECT_EQ(discharge.size(), 3u);
    // 2 * 7 = 14 leaves no room for edges where the two blocks meet: the joint must not be drawn
    // as a wall.
    EXPECT_EQ(walls.size(), 14u) << "north and south sides of seven columns";
    for (const Prim* p : open) EXPECT_EQ(p->xs[0], p->xs[1]) << "east side is vertical";
    for (const Prim* p : discharge) EXPECT_EQ(p->xs[0], 100 - static_cast<int>(0.5 * S0)) << "west side, x = 0";

    // A dry column gets its border edges only in transient sediment runs.
    zval[2][2][0] = 0;  // the south-west corner column of block 1
    const struct {
        int f37;
        std::size_t walls;
    } runs[] = {{0, 13u}, {1, 15u}};
    // The dry corner column loses its south wall, 14 - 1 = 13, and its discharge edge, 3 - 1 = 2.
    // With the flag set two dotted edges are added, 15, while the discharge count stays at 2.
    for (const auto& r : runs) {
        SCOPED_TRACE(r.f37);
        Fint(37) = r.f37;
        const auto dry = draw();
        EXPECT_EQ(linesWithPen(dry, {64, 64, 255}, 1, PenStyle::Dot).size(), r.walls);
        EXPECT_EQ(linesWithPen(dry, {0, 0, 255}, 1, PenStyle::Solid).size(), 2u);
    }
}

TEST_F(PlanViewTest, LevelsPickTheDrawnCell) {
    options.NumberMode = 3;
    MapBlock = 1;
    // Each column has two cells, so level 0 gives col and any higher level must stop at the top
    // cell, col + 1.
    const int col = boxCell(shape, 1, 1, 0);  // a column with cells col, col + 1
    auto shows = [&](int cell) { return cellTexts(draw()).count(std::to_string(cell)) == 1; };
    const struct {
        int level;
        int cell;
    } cases[] = {{0, col}, {1, col + 1}, {2, col + 1}, {1000, col + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        options.PlanLevel = c.level;
        EXPECT_TRUE(shows(c.cell));
        // One number for each of the 4 * 3 columns of block 1, whatever the level.
        EXPECT_EQ(cellTexts(draw()).size(), 12u);
    }
    // A corrupted column: its chain loops, and one bottom cell lies beyond
    // the capacity (a dry column).
    Ccellt[col + 1] = col;
    // zval holds a cell index as a double. This one would index past the cell arrays, so the
    // column has to be left out: 12 - 1 = 11 texts.
    zval[2][2][0] = MaxCeller + 5.0;
    options.PlanLevel = 1000;
    const auto texts = cellTexts(draw());
    EXPECT_EQ(texts.size(), 11u);
    // Which of the two cells the looping chain ends on is left open; the walk must end and write
    // exactly one of them.
    EXPECT_EQ(texts.count(std::to_string(col)) + texts.count(std::to_string(col + 1)), 1u);
}

TEST_F(PlanViewTest, NumbersWrittenIntoTheCells) {
    MapBlock = 1;
    const int bed = pointbed[3][3];
    Bslideflag[bed] = 7;
    // The 0 ends the list. Mode 4 must give the positions 0 and 2 of the 7s before it and ignore
    // the 7 at position 4.
    const int list[] = {7, 3, 7, 0, 7};
    std::copy(std::begin(list), std::end(list), BVal);
    Cf = nullptr;
    const struct {
        int mode;
        std::multiset<std::string> want;
    } cases[] = {
        {1, {"7"}},
        {4, {"0", "2"}},
        {10, {}},
        {2, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
    };
    // Mode 1 writes the one flag that was set and leaves out the zero flags, mode 10 writes
    // nothing while Cf is null, and mode 2 numbers the twelve columns.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        options.NumberMode = c.mode;
        EXPECT_EQ(cellTexts(draw()), c.want);
    }
}

TEST_F(PlanViewTest, SurfaceListCircles) {
    options.NumberMode = 9;
    // The list ends at the first 0, so two surfaces are marked. The texts are their positions in
    // the list, 0 and 1, not the surface numbers 1 and 5.
    SurfaceList[0] = 1;
    SurfaceList[1] = 5;
    SurfaceList[2] = 0;
    const auto ps = draw();
    int circles = 0;
    for (const Prim& p : ps)
        if (p.kind == Kind::Ellipse) {
            ++circles;
            EXPECT_EQ(p.xs[1], 4);
            EXPECT_EQ(p.pen.colour, (CanvasColour{0, 0, 255}));
        }
    EXPECT_EQ(circles, 2);
    EXPECT_EQ(cellTexts(ps), (std::multiset<std::string>{"0", "1"}));
    // SurfaceList is global and would put circles into later pictures. Only EXPECT checks stand
    // above, so this line is reached even when one of them fails.
    std::fill(std::begin(SurfaceList), std::end(SurfaceList), 0);
}

TEST_F(PlanViewTest, InterpolPointsReadOnce) {
    Fint(365) = 1;
    writeFile("interpol", "M 1.0 1.0\nM 2.5 2.0\n");
    const auto ps = draw();
    std::vector<const Prim*> circles;
    for (const Prim& p : ps)
        if (p.kind == Kind::Ellipse) circles.push_back(&p);
    ASSERT_EQ(circles.size(), 2u);
    const double s = 0.5 * S0;
    // 1.5 * 49.9999 truncates to 74, so the circle's left edge is 100 + 74 - 2 = 172; its top is
    // 440 - 100 - 49 - 2 = 289. The 2 is half the circle's size and centres it on the point.
    EXPECT_EQ(circles[1]->xs[0], 100 + static_cast<int>(1.5 * s) - 2);
    EXPECT_EQ(circles[1]->ys[0], H - 100 - static_cast<int>(1.0 * s) - 2);
    EXPECT_EQ(circles[1]->xs[1], 4);
    draw();
    const std::string lg = log();
    // The first and last match coincide when the message was logged once, although draw() ran
    // twice. They also coincide when it is absent, which the check after this one excludes.
    EXPECT_EQ(lg.find("Have read 2 M/N data sets from the interpol file\n"),
              lg.rfind("Have read 2 M/N data sets from the interpol file\n"));
    EXPECT_NE(lg.find("Have read 2 M/N"), std::string::npos);
}

TEST_F(PlanViewTest, MissingInterpolFileIsTriedOnce) {
    Fint(365) = 1;
    draw();
    // -2 records the failed attempt. It keeps later redraws from trying again, so the file written
    // next must not produce circles.
    EXPECT_EQ(NoInterpolPoints.load(), -2);
    writeFile("interpol", "M 1.0 1.0\n");
    const auto ps = draw();
    EXPECT_EQ(std::count_if(ps.begin(), ps.end(), [](const Prim& p) { return p.kind == Kind::Ellipse; }), 0);
    const std::string warning = "Warning: Have not been able to open interpol file\n\n";
    const std::string lg = log();
    ASSERT_NE(lg.find(warning), std::string::npos);
    EXPECT_EQ(lg.find(warning), lg.rfind(warning));
}

TEST_F(PlanViewTest, GeometryComputedOnlyOutsideAComputation) {
    MetricComputed = 0;
    // The guard stays taken until endComputation(). Nothing in between may leave the test early,
    // or later tests would find a computation still running.
    ASSERT_TRUE(tryBeginComputation());
    draw();
    EXPECT_EQ(MetricComputed, 0) << "no geometry pass while a computation works on the grid";
    endComputation();
    draw();
    EXPECT_EQ(MetricComputed, 1);
}

TEST_F(PlanViewTest, ExtremeZoomAndCoordinates) {
    view.GridShown = 1;
    uniformVelocity(1.0, 0.5);
    view.VectorsShown = 1;
    const std::size_t normal = draw().size();
    // One metre becomes about 1e14 pixels, far beyond the range of an int, so coordinates must be
    // clamped before they are converted.
    view.MapZoom = 1e12;
    const auto zoomed = draw();
    EXPECT_LT(zoomed.size(), normal / 2) << "primitives wholly outside the area are skipped";
    for (const Prim& p : zoomed)
        for (std::size_t k = 0; k < p.xs.size(); ++k) {
            EXPECT_LE(std::abs(p.xs[k]), PixelLimit);
            EXPECT_LE(std::abs(p.ys[k]), PixelLimit);
        }
    // A point far away squeezes the picture but breaks nothing.
    view.MapZoom = 1;
    // Multiplying two such values overflows a double to infinity. The frame's text must appear all
    // the same.
    Xgrid[3][3] = 1e300;
    Px[Cpoint3[boxCell(shape, 1, 1, 0)]] = 1e300;
    const auto far = draw();
    EXPECT_NE(findText(far, "Time "), nullptr);
}

}  // namespace plan_view_test
}  // namespace
