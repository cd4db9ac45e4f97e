// The contour-map picture without a display: what a redraw publishes, the
// texts, outline, boundary sides, interpol points, zoom and the guarded
// cases (no blocks, a hidden block, a letter without data).
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/common/legend_numbers.h"
#include "gui/views/contour_map.h"
#include "gui/views/contour_range.h"
#include "gui/views/contour_tracer.h"
#include "gui/views/contour_variables.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Prim = RecordingCanvas::Primitive;
using Kind = RecordingCanvas::Kind;

// Canvas size in pixels. Texts are looked up at fixed distances from the lower edge, so H - 130 is
// y = 310; scale() depends on both numbers.
constexpr int W = 600, H = 440;

// Fixture for drawing without a window. The drawing code reads the model and the range from
// globals, so a test sets globals, view and options first and then calls draw(); changes made
// afterwards show only in the next draw().
class ContourMapTest : public CaseFolderTest {
protected:
    BoxGridShape shape;  // 4 x 3 columns of 1 m, block 1 at i = 2..5, j = 2..4
    ViewState view;
    ContourMapOptions options;

    // The base class goes first, then the grid is built, because tests change single faces, blocks
    // or bed values on top of a complete grid. The block and the range mode are shared globals
    // that another test may have left changed.
    void SetUp() override {
        CaseFolderTest::SetUp();
        buildBoxGrid(shape);
        // Puts the plan origin 100 pixels above the lower edge, at y = 440 - 100 = 340. The
        // expected interpol positions count from there.
        view.OffsetY = 100;
        ContourMapBlock = 1;
        ContourMapRangeMode = 0;
    }
    // Each call records into a new canvas, so the result holds exactly one redraw. Keep the
    // returned vector in a variable while pointers from textAt or linesOf are in use, as these
    // point into it.
    std::vector<Prim> draw() {
        RecordingCanvas canvas;
        drawContourMap(canvas, W, H, view, options);
        return canvas.primitives();
    }
    // The fit of the grid points (block corners excluded: 3 m x 2 m from
    // (1, 1)): min(600 / 3, 440 / 2) x zoom.
    double scale() const { return std::min(W / (3 + 1e-5), H / (2 + 1e-5)) * view.MapZoom; }
};

// Finds the first text anchored at exactly this pixel, or null when there is none. A text moved by
// one pixel therefore counts as absent.
const Prim* textAt(const std::vector<Prim>& ps, int x, int y) {
    for (const Prim& p : ps)
        if (p.kind == Kind::Text && p.xs[0] == x && p.ys[0] == y) return &p;
    return nullptr;
}

// Builds expected texts with the same "%lf" formatting as the picture, six decimals. A format with
// one placeholder may be used too: printf functions ignore surplus arguments, which is why some
// callers pass 0.0 as b.
std::string format2(const char* f, double a, double b) {
    char t[256];
    std::snprintf(t, sizeof t, f, a, b);
    return t;
}

// Recognises a legend line by its ends alone, x from 20 to 80; y is not looked at. A plan line
// with just these ends would be left out as well.
bool legendLine(const Prim& p) { return p.kind == Kind::Line && p.xs == std::vector<int>{20, 80}; }

// Lines drawn with the pen colour and style, the legend's lines excluded.
std::vector<const Prim*> linesOf(const std::vector<Prim>& ps, CanvasColour c, PenStyle style = PenStyle::Solid) {
    // Lines with the default pen are skipped before colour and style are compared. The pointers
    // keep the drawing order, which lets the zoom test pair lines of two pictures by index.
    std::vector<const Prim*> v;
    for (const Prim& p : ps)
        if (p.kind == Kind::Line && !legendLine(p) && !p.pen.isDefault && p.pen.colour == c && p.pen.style == style)
            v.push_back(&p);
    return v;
}

TEST_F(ContourMapTest, ARedrawPublishesItsSettingsAndDrawsTextsOutlineAndSides) {
    stimet = 12.5;
    DisplayLevel = nk;
    // Sum of sizes and layer 0 are chosen so that the published globals can be compared with known
    // values; the letter is left at the default of the options.
    options.BedLayer = 0;
    options.SedimentSize = 0;
    // The west side of block 1 is an open boundary.
    for (int iy = 0; iy < shape.ny; ++iy)
        for (int iz = 0; iz < shape.nz; ++iz) Fflagflow[Csurfw[boxCell(shape, 0, iy, iz)]] = 0;
    // The open faces must be set before this call, since the colour of a boundary side is decided
    // while drawing.
    const auto ps = draw();
    EXPECT_EQ(DisplayLetter, 'v');
    EXPECT_EQ(DisplayLayer.load(), 0);
    EXPECT_EQ(DisplaySize.load(), 0);

    // The first primitive must be the white rectangle over the whole canvas: anything drawn before
    // it would be covered.
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ(ps[0].kind, Kind::Rectangle);
    EXPECT_EQ(ps[0].xs, (std::vector<int>{0, W}));
    EXPECT_EQ(ps[0].ys, (std::vector<int>{0, H}));
    EXPECT_EQ(ps[0].brush.colour, (CanvasColour{255, 255, 255}));

    const Prim* caption = textAt(ps, 20, H - 130);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, format2("Water elevation, min: %lf m, max %lf m", ContourMin, ContourMax));
    EXPECT_EQ(ContourMin, 1.0) << "the box's flat water surface";
    ASSERT_NE(textAt(ps, 20, 150), nullptr);
    EXPECT_EQ(textAt(ps, 20, 150)->text, "Time 12.500000 sec.");
    ASSERT_NE(textAt(ps, 20, 180), nullptr);
    EXPECT_EQ(textAt(ps, 20, 180)->text, "Block 1, level " + std::to_string(nk));
    EXPECT_NE(textAt(ps, 20, H - 165), nullptr) << "legend";
    // Beside "Minimum" and "Maximum" the caption's own minimum and maximum,
    // with the unit (they showed the lowest and highest line's level, which
    // differ from the caption's by a twentieth of the range each).
    ASSERT_NE(textAt(ps, 100, H - 165), nullptr);
    EXPECT_EQ(textAt(ps, 100, H - 165)->text, format2("%lf m", ContourMin, 0.0));
    ASSERT_NE(textAt(ps, 100, H - 205), nullptr);
    EXPECT_EQ(textAt(ps, 100, H - 205)->text, format2("%lf m", ContourMax, 0.0));
    // The legend text must occur literally inside the caption, so both have to use the same number
    // format and unit, for example "min: 1.000000 m".
    EXPECT_NE(caption->text.find("min: " + textAt(ps, 100, H - 165)->text), std::string::npos) << caption->text;
    EXPECT_NE(caption->text.find("max " + textAt(ps, 100, H - 205)->text), std::string::npos) << caption->text;
    ASSERT_NE(textAt(ps, 50, H - 85), nullptr) << "scale bar";
    char bar[64];
    // The bar stands for a third of the width: 600 / 3 = 200 pixels. At zoom 1 the scale is 600 /
    // 3.00001 = 199.999 pixels per metre, so the length before rounding is about 1 m.
    std::snprintf(bar, sizeof bar, "%.2lf meters", roundLength((W / 3) / scale()));
    EXPECT_EQ(textAt(ps, 50, H - 85)->text, bar);

    // The outline: 4 + 4 + 3 + 3 dotted border lines of the block.
    const auto outline = linesOf(ps, {64, 64, 255}, PenStyle::Dot);
    EXPECT_EQ(outline.size(), 14u);
    for (const Prim* p : outline) EXPECT_EQ(p->pen.width, 2);
    // Boundary sides: red where open (the west side), blue along the walls.
    const auto red = linesOf(ps, {255, 0, 0});
    const auto blue = linesOf(ps, {0, 0, 255});
    // One red side for each of the three rows. Both ends share one x because the side runs
    // north-south, 1 m west of the plan origin: 199.999 is cut to 199, hence x = -199.
    ASSERT_EQ(red.size(), 3u);
    for (const Prim* p : red) EXPECT_EQ(p->xs, (std::vector<int>{-static_cast<int>(scale()), -static_cast<int>(scale())}));
    // The walls are the remaining sides: 3 on the east, 4 on the south and 4 on the north, 11 in
    // all. The open west side must not be drawn in blue too.
    EXPECT_EQ(blue.size(), 3u + 4 + 4);
}

TEST_F(ContourMapTest, WithoutBlocksOnlyTheClearedRectangle) {
    // The grid arrays stay filled, so the block count alone must stop the drawing after the
    // background.
    NoBlocks = 0;
    const auto ps = draw();
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].kind, Kind::Rectangle);
}

TEST_F(ContourMapTest, DoublingTheZoomDoublesPlanDistancesAndHalvesTheScaleBar) {
    options.VariableLetter = 'z';
    const auto one = draw();
    view.MapZoom = 2;
    const auto two = draw();
    const auto a = linesOf(one, {64, 64, 255}, PenStyle::Dot), b = linesOf(two, {64, 64, 255}, PenStyle::Dot);
    ASSERT_EQ(a.size(), b.size());
    // Zooming works about the plan origin, so the offsets are taken off before distances are
    // compared. Canvas y grows downwards, hence H - OffsetY.
    const int ox = view.OffsetX, oy = H - view.OffsetY;
    for (std::size_t k = 0; k < a.size(); ++k)
        for (int e = 0; e < 2; ++e) {
            // One pixel of tolerance covers the cut to whole pixels: 1 m is 199 pixels at zoom 1
            // and 399 at zoom 2, while twice 199 is 398.
            EXPECT_NEAR(b[k]->xs[e] - ox, 2 * (a[k]->xs[e] - ox), 1);
            EXPECT_NEAR(b[k]->ys[e] - oy, 2 * (a[k]->ys[e] - oy), 1);
        }
    double m1 = 0, m2 = 0;
    std::sscanf(textAt(one, 50, H - 85)->text.c_str(), "%lf", &m1);
    std::sscanf(textAt(two, 50, H - 85)->text.c_str(), "%lf", &m2);
    // The bar text carries two decimals, so the halved length can be off by a rounding step.
    EXPECT_NEAR(m2, m1 / 2, 0.01);
}

TEST_F(ContourMapTest, InterpolPointsAreBlackCirclesAndAMissingFileIsNotSoughtAgain) {
    Fint(365) = 1;
    // The point at 0 0 is a point like the others: three lines in the file give three circles.
    writeFile("interpol", "M 1.0 1.0\nM 2.5 2.0\nM 0 0\n");
    auto ps = draw();
    std::vector<const Prim*> circles;
    for (const Prim& p : ps)
        if (p.kind == Kind::Ellipse) circles.push_back(&p);
    ASSERT_EQ(circles.size(), 3u);
    const double s = scale();
    // An ellipse is recorded as corner and size. The second point lies 1.5 m and 1 m from (1, 1):
    // x = 299 - 2 = 297 and y = 340 - 199 - 2 = 139, each with size 4, so the circle is centred on
    // the point.
    EXPECT_EQ(circles[1]->xs, (std::vector<int>{static_cast<int>((2.5 - 1) * s) - 2, 4}));
    EXPECT_EQ(circles[1]->ys, (std::vector<int>{H - 100 - static_cast<int>(1.0 * s) - 2, 4}));
    EXPECT_EQ(circles[1]->pen.colour, (CanvasColour{0, 0, 0}));

    // With -1 the next redraw looks for the file again. When it is missing the count becomes -2,
    // and that value stops later redraws from looking, so the file written afterwards gives no
    // circles.
    NoInterpolPoints = -1;
    ASSERT_EQ(std::remove("interpol"), 0);
    draw();
    EXPECT_EQ(NoInterpolPoints.load(), -2);
    writeFile("interpol", "M 1.0 1.0\n");
    ps = draw();
    EXPECT_EQ(std::count_if(ps.begin(), ps.end(), [](const Prim& p) { return p.kind == Kind::Ellipse; }), 0);
}

// Traced contour lines (splines in the level pens).
int contourLines(const std::vector<Prim>& ps) {
    // The count is independent of pen and level, so it gives the total over all contour levels.
    return static_cast<int>(std::count_if(ps.begin(), ps.end(), [](const Prim& p) { return p.kind == Kind::Spline; }));
}

TEST_F(ContourMapTest, AHiddenChosenBlockKeepsItsOutlineButHasNoLines) {
    options.VariableLetter = 'z';
    // Makes the bed a plane that rises with x, including the outer rows of the index range. Each
    // of the seven levels then crosses the block once, which gives exactly 7 splines.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) zval[i][j][1] = Xgrid[i][j];
    EXPECT_EQ(contourLines(draw()), 7);
    // Only the flag changes between the two pictures, so the lost splines and the kept 14 outline
    // lines both follow from it.
    BlockTable[1].shown = 0;
    const auto ps = draw();
    EXPECT_EQ(contourLines(ps), 0);
    EXPECT_EQ(linesOf(ps, {64, 64, 255}, PenStyle::Dot).size(), 14u);
}

TEST_F(ContourMapTest, ALetterWithoutDataDrawsNothingAndKeepsTheRange) {
    options.VariableLetter = 'P';  // no porosity in this case
    // Recognisable values, unlike anything a computation on this grid would be expected to leave:
    // a redraw without data must touch neither the range nor the seven levels.
    ContourMin = 3;
    ContourMax = 4;
    for (int k = 0; k < 7; ++k) ContourLevels[k] = k;
    const auto ps = draw();
    EXPECT_EQ(textAt(ps, 20, H - 130)->text, "Choose a variable from the menu");
    EXPECT_EQ(ContourMin, 3);
    EXPECT_EQ(ContourMax, 4);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(ContourLevels[k], k);
    EXPECT_EQ(contourLines(ps), 0);
}

TEST_F(ContourMapTest, ALevelOneLetterShowsLevelOneInTheSameRedraw) {
    options.VariableLetter = 'b';
    // Starts from the surface, so the text can read "level 1" only if the redraw changes the level
    // before it writes that text.
    DisplayLevel = nk;
    const auto ps = draw();
    EXPECT_EQ(textAt(ps, 20, 180)->text, "Block 1, level 1");
}

}  // namespace
