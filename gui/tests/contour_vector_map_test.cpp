// The contour-vector picture without a display: a new window's picture, the
// captions, the thinned arrows with the sides of the visited columns, their
// pens and lengths, the velocity scale, the shadings, the level rule and
// the guarded cases.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/params_snmiq.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/tests/recorded.h"
#include "gui/views/arrow_heads.h"
#include "gui/views/contour_range.h"
#include "gui/views/contour_tracer.h"
#include "gui/views/contour_variables.h"
#include "gui/views/contour_vector_map.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace contour_vector_map_test {

namespace {

using recorded::Kind;
using recorded::Prim;

// The expected places below are worked out from this size: legend, captions and velocity scale are
// given from H upward, and fit() derives the map scale from W and H.
constexpr int W = 600, H = 440;
const CanvasColour Black{0, 0, 0}, Grey{128, 128, 128}, Red{255, 0, 0}, Blue{0, 0, 255};
const CanvasColour OutlineBlue{64, 64, 255};

// Draws the map into a recorder and hands the tests the list of primitives. A test first sets the
// shape and any case options, then calls build(), fills the cell or grid arrays, and calls draw()
// as often as it changes the view or the options. The functions sx, sy, fit and scale work out
// independently where the drawing should put things, so they must follow the drawing's own
// truncation to whole pixels.
class ContourVectorMapTest : public CaseFolderTest {
protected:
    BoxGridShape shape;  // block 1 at i = 2 .. nx1 + 1, j = 2 .. ny + 1
    ViewState view;
    ContourVectorOptions options;

    void SetUp() override {
        CaseFolderTest::SetUp();
        // Both are globals that the drawing reads, and tests leave them changed: the range-mode
        // test ends with -1. They are set again here so that the order of the tests does not
        // matter.
        ContourVectorBlock = 1;
        ContourVectorRangeMode = 0;
    }
    // Array contents must be written after this call, since the grid is built here. The level
    // follows the build because nk belongs to the new grid; at nk the map shows the top cells.
    void build() {
        buildBoxGrid(shape);
        DisplayLevel = nk;
    }
    // Each call has its own recorder, so the result holds one picture in drawing order. The tests
    // rely on that order, for example to tell the bed arrow from the top arrow.
    std::vector<Prim> draw() {
        RecordingCanvas canvas;
        drawContourVectorMap(canvas, W, H, view, options);
        return canvas.primitives();
    }
    // Every cell moves east at u (north at v).
    static void flow(double u, double v) {
        // Cells are numbered from 1, so the loop runs to NoCells inclusive and leaves entry 0
        // alone.
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = u;
            Cyvel[c] = v;
        }
    }
    // Screen point of a cell centre (grid points of the block start at (1, 1)).
    int sx(int c) const { return static_cast<int>(std::trunc((Cxcenter[c] - 1) * scale())) + view.OffsetX; }
    // Screen y grows downwards while the grid's y grows upwards, hence the subtraction from H. The
    // product is truncated before the offset is applied; truncating the sum instead could differ
    // by a pixel for cells left of or below grid point (1, 1), where the product is negative.
    int sy(int c) const { return H - view.OffsetY - static_cast<int>(std::trunc((Cycenter[c] - 1) * scale())); }
    // The smaller ratio keeps the whole span inside the canvas in both directions. The 1e-5 avoids
    // a division by zero for a block one cell wide: with nx1 = 3 and ny = 1 the ratios are 600 /
    // 2.00001 = 299.9985 and 440 / 0.00001, so the fit is 299.9985.
    double fit() const { return std::min(W / (shape.nx1 - 1 + 1e-5), H / (shape.ny - 1 + 1e-5)); }
    double scale() const { return fit() * view.MapZoom; }
};

// Finds the first text at exactly this place, or null. The pointer leads into ps, so it must be
// looked up again after ps is assigned a new picture.
const Prim* textAt(const std::vector<Prim>& ps, int x, int y) {
    for (const Prim& p : ps)
        if (p.kind == Kind::Text && p.xs[0] == x && p.ys[0] == y) return &p;
    return nullptr;
}

// Shafts of arrows: lines whose start is the centre of a cell, in the pen's colour.
std::vector<const Prim*> shaftsFrom(const std::vector<Prim>& ps, int x, int y) {
    // The matches keep their drawing order. Head strokes are not picked up, because they run from
    // the tip and not from the cell centre.
    std::vector<const Prim*> out;
    for (const Prim& p : ps)
        if (p.kind == Kind::Line && p.xs[0] == x && p.ys[0] == y) out.push_back(&p);
    return out;
}

// The legend's lines are known by their ends at x = 20 and x = 80 alone, whatever their height or
// pen.
bool legendLine(const Prim& p) { return p.kind == Kind::Line && p.xs == std::vector<int>{20, 80}; }

// Lines of the map in a pen, the legend's lines left out.
std::vector<const Prim*> mapLines(const std::vector<Prim>& ps, CanvasColour c, int width) {
    // Leaving the legend out matters because its second level pen is the same blue as the closed
    // boundary sides, and its lines would otherwise be counted as sides.
    std::vector<const Prim*> out;
    for (const Prim* p : recorded::linesWithPen(ps, c, width))
        if (!legendLine(*p)) out.push_back(p);
    return out;
}

int count(const std::vector<Prim>& ps, Kind kind) {
    return static_cast<int>(std::count_if(ps.begin(), ps.end(), [kind](const Prim& p) { return p.kind == kind; }));
}

TEST_F(ContourVectorMapTest, ANewWindowShowsOutlineLegendTextsAndNoLinesOrVectors) {
    build();
    // The cells move, so the missing arrows at the end of the test come from the vectors being off
    // and not from still water.
    flow(1, 0.5);
    stimet = 3.5;
    // A value other than the expected one, so the next check proves that drawing publishes the
    // window's own letter.
    DisplayLetter = 'v';
    const auto ps = draw();
    EXPECT_EQ(DisplayLetter, '*');
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ(ps[0].kind, Kind::Rectangle);
    EXPECT_EQ(ps[0].xs, (std::vector<int>{0, W}));
    EXPECT_EQ(ps[0].brush.colour, (CanvasColour{255, 255, 255}));

    // The border grid lines, dotted and 1 wide.
    const auto outline = recorded::linesWithPen(ps, OutlineBlue, 1, PenStyle::Dot);
    // One line for each cell edge along the border: nx1 on the south and north sides and ny on the
    // west and east sides. A block of 3 by 1 cells gives 2 * (3 + 1) = 8.
    EXPECT_EQ(outline.size(), 2u * (shape.nx1 + shape.ny));
    // Legend: the level pens 3 pixels apart from H - 70 up, then the texts.
    const CanvasColour level[7] = {{0, 0, 128},     {0, 0, 255}, {0, 255, 255}, {0, 255, 0},
                                   {255, 128, 128}, {255, 0, 0}, {128, 0, 0}};
    // The lowest level is the bottom line: n = 0 lies at y = 440 - 70 = 370 and n = 6 at 370 - 18
    // = 352. "Minimum" then stands below the lines at 375 and "Maximum" above them at 335.
    for (int n = 0; n < 7; ++n) {
        SCOPED_TRACE(n);
        const auto line = std::find_if(ps.begin(), ps.end(), [&](const Prim& p) {
            return recorded::isLine(p, 20, H - 70 - 3 * n, 80, H - 70 - 3 * n);
        });
        ASSERT_NE(line, ps.end());
        EXPECT_EQ(line->pen.colour, level[n]);
    }
    ASSERT_NE(textAt(ps, 20, H - 65), nullptr);
    EXPECT_EQ(textAt(ps, 20, H - 65)->text, "Minimum");
    ASSERT_NE(textAt(ps, 20, H - 105), nullptr);
    EXPECT_EQ(textAt(ps, 20, H - 105)->text, "Maximum");
    ASSERT_NE(textAt(ps, 20, 50), nullptr);
    EXPECT_EQ(textAt(ps, 20, 50)->text, "Time 3.500000 sec.");
    ASSERT_NE(textAt(ps, 20, 80), nullptr);
    EXPECT_EQ(textAt(ps, 20, 80)->text, "Block 1, level " + std::to_string(nk));
    ASSERT_NE(textAt(ps, 20, H - 30), nullptr);
    EXPECT_EQ(textAt(ps, 20, H - 30)->text, "Choose a variable from the menu");

    // Nothing else: no contour lines, arrows, sides or velocity scale.
    EXPECT_EQ(count(ps, Kind::Spline), 0);
    // The exact total rules out strays of any colour: every recorded line is either a border edge
    // or one of the seven legend lines.
    EXPECT_EQ(count(ps, Kind::Line), static_cast<int>(outline.size()) + 7);
    EXPECT_EQ(recorded::findText(ps, "Velocity"), nullptr);
}

TEST_F(ContourVectorMapTest, CaptionsOfTheirOwnAndTheirPlaces) {
    // Letters are case sensitive: 'c' and 'P' have captions, while 'C' falls back to the prompt,
    // as do '*' and the other letters without a caption here. The trailing blank after the bed
    // fraction's maximum belongs to the expected text.
    const struct {
        char letter;
        const char* caption;
    } cases[] = {
        {'b', "Bed from height, min: 1.000000 m, max 2.000000 m"},
        {'h', "Roughness to depth ratio, min: 1.000000, max 2.000000"},
        {'c', "Sediment concentration, min: 1.000000, max 2.000000 (volume fraction)"},
        {'f', "Bed sediment fraction, min: 1.000000, max 2.000000 "},
        {'v', "Water elevation, min: 1.000000 m, max 2.000000 m"},
        {'P', "Porosity, min: 1.000000, max 2.000000"},
        {'*', "Choose a variable from the menu"},
        {'m', "Choose a variable from the menu"},
        {'C', "Choose a variable from the menu"},
        {'X', "Choose a variable from the menu"},
        {'Z', "Choose a variable from the menu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(contourVectorCaption(c.letter, 1, 2), c.caption);
    }

    // Porosity's caption stands 100 pixels higher than the others.
    Fint(115) = 1;
    build();
    for (int c = 1; c <= NoCells; ++c) Cporosity[c] = 0.4;
    options.VariableLetter = 'P';
    auto ps = draw();
    ASSERT_NE(textAt(ps, 20, H - 130), nullptr);
    // Searching backwards from position 0 can match at the start alone, so this is a "begins with"
    // check and leaves the maximum open.
    EXPECT_EQ(textAt(ps, 20, H - 130)->text.rfind("Porosity, min: 0.400000", 0), 0u);
    // The usual place must be empty, which shows that the caption was moved and not drawn twice.
    EXPECT_EQ(textAt(ps, 20, H - 30), nullptr);
    options.VariableLetter = 'z';
    ps = draw();
    ASSERT_NE(textAt(ps, 20, H - 30), nullptr);
    // The bed of the box is flat at zero, so both ends of the range are equal; the caption must
    // still be written.
    EXPECT_EQ(textAt(ps, 20, H - 30)->text, "Bed level, min: 0.000000 m, max 0.000000 m");
}

// Arrows and boundary sides only at the columns (istart + n a, jstart + n b).
TEST_F(ContourVectorMapTest, TheIntervalThinsArrowsAndSidesAlike) {
    // Sizes for which interval 3 meets some borders and misses another: it visits ix = 0, 3, 6 and
    // iy = 0, 3, so the west, east and south borders are reached and the north row iy = 4 is not.
    shape.nx1 = 7;
    shape.ny = 5;
    build();
    flow(1, 0);
    view.VectorsShown = 1;
    for (int n : {1, 3}) {
        SCOPED_TRACE(n);
        options.VectorInterval = n;
        const auto ps = draw();
        // Collecting both sets and comparing them after the loops catches a missing arrow as well
        // as one in a column that should have been skipped.
        std::set<std::pair<int, int>> arrowed, expected;
        for (int ix = 0; ix < shape.nx1; ++ix)
            for (int iy = 0; iy < shape.ny; ++iy) {
                // Bed and top cell share their centre in plan: the grey bed
                // arrow, then the black top arrow.
                const int bed = boxCell(shape, ix, iy, 0);
                const auto b = shaftsFrom(ps, sx(bed), sy(bed));
                if (ix % n == 0 && iy % n == 0) expected.insert({ix, iy});
                if (b.empty()) continue;
                arrowed.insert({ix, iy});
                ASSERT_EQ(b.size(), 2u);
                EXPECT_EQ(b[0]->pen.colour, Grey);
                EXPECT_EQ(b[1]->pen.colour, Black);
            }
        EXPECT_EQ(arrowed, expected);
        // Sides: the box's outer walls of the visited border columns only.
        int sides = 0;
        for (const auto& col : expected) {
            // Each comparison adds 0 or 1, so a corner column counts for two sides. Interval 1
            // gives 7 + 7 + 5 + 5 = 24 sides; interval 3 gives 2 west, 2 east, 3 south and none
            // north, together 7.
            sides += col.first == 0;
            sides += col.first == shape.nx1 - 1;
            sides += col.second == 0;
            sides += col.second == shape.ny - 1;
        }
        EXPECT_EQ(mapLines(ps, Blue, 1).size(), static_cast<std::size_t>(sides));
        EXPECT_NE(recorded::findText(ps, "Velocity "), nullptr);
    }
}

TEST_F(ContourVectorMapTest, ArrowPensFollowTheColourModes) {
    shape.nx1 = 2;
    shape.ny = 2;
    build();
    flow(0.5, 0);
    view.VectorsShown = 1;
    // The west side is open.
    for (int iz = 0; iz < shape.nz; ++iz) Fflagflow[Csurfw[boxCell(shape, 0, 0, iz)]] = 0;
    // Only column (0, 0) had its west faces opened, in all its layers. Column (0, 1) keeps its
    // closed west wall, which is why one open side is expected below.
    const int bed = boxCell(shape, 0, 0, 0), top = boxCell(shape, 0, 0, shape.nz - 1);
    // The pen of an open side follows the contour colour mode alone: red with coloured contours,
    // black with grey ones. The bed arrow depends on both modes, since its red in vector colour
    // mode 1 turns black when the contours are grey.
    const struct {
        int vectorColour, contourColour;
        CanvasColour bedPen, topPen, openSide;
    } cases[] = {{0, 0, Grey, Black, Red}, {1, 0, Red, Blue, Red}, {0, 1, Grey, Black, Black}, {1, 1, Black, Blue, Black}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vectorColour * 10 + c.contourColour);
        options.VectorColourMode = c.vectorColour;
        options.ContourColourMode = c.contourColour;
        // Thick arrows cannot be mistaken for boundary sides, which stay 1 wide and are selected
        // by that width below.
        options.VectorThickness = 2;
        const auto ps = draw();
        // Bed arrow drawn before the top arrow from the same centre (one cell column in plan).
        const auto shafts = shaftsFrom(ps, sx(bed), sy(bed));
        ASSERT_EQ(shafts.size(), 2u);
        // The search by the bed cell's centre finds the top arrow too only if both centres fall on
        // the same pixel, so this is checked before the pens are compared.
        ASSERT_EQ(sx(bed), sx(top));
        EXPECT_EQ(shafts[0]->pen.colour, c.bedPen);
        EXPECT_EQ(shafts[1]->pen.colour, c.topPen);
        EXPECT_EQ(shafts[0]->pen.width, 2);
        // The west wall lies at grid x = 0, one unit left of the block's screen origin, so it is a
        // vertical line at x = trunc(-scale). With 2 by 2 cells that is -439, outside the canvas
        // but still recorded.
        std::vector<const Prim*> open;
        for (const Prim& p : ps)
            if (p.kind == Kind::Line && p.pen.colour == c.openSide && p.pen.width == 1 && p.xs[0] == p.xs[1] &&
                p.xs[0] == static_cast<int>(std::trunc(-scale())) && !legendLine(p))
                open.push_back(&p);
        EXPECT_EQ(open.size(), 1u) << "the west side of the first column";
    }
}

TEST_F(ContourVectorMapTest, GreyContoursUseTheGreyLegendTwoPixelsApart) {
    build();
    // The bed level is made equal to x, so each of the seven contour levels crosses the block
    // exactly once and gives one spline.
    options.VariableLetter = 'z';
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) zval[i][j][1] = Xgrid[i][j];
    options.ContourColourMode = 1;
    const auto ps = draw();
    std::vector<int> greys;
    for (const Prim& p : ps)
        if (p.kind == Kind::Spline) greys.push_back(p.pen.colour.r);
    ASSERT_EQ(greys.size(), 7u);
    // The splines come in level order from light to dark, 180 - 30 n, which ties each curve to the
    // legend line with the same n.
    EXPECT_EQ(greys, (std::vector<int>{180, 150, 120, 90, 60, 30, 0}));
    // The lines are 2 wide and 2 apart, so they meet in one band from y = 370 up to 358, unlike
    // the coloured legend with its step of 3.
    for (int n = 0; n < 7; ++n) {
        const auto line = std::find_if(ps.begin(), ps.end(), [&](const Prim& p) {
            return recorded::isLine(p, 20, H - 70 - 2 * n, 80, H - 70 - 2 * n);
        });
        ASSERT_NE(line, ps.end()) << n;
        EXPECT_EQ(line->pen.colour.r, 180 - 30 * n);
        EXPECT_EQ(line->pen.width, 2);
    }
}

// A one-cell column has only its bed arrow; a still cell none; the shaft is
// u vf long with the shared heads.
TEST_F(ContourVectorMapTest, ArrowsOfOneCellColumnsAndStillCells) {
    shape.nx1 = 2;
    shape.ny = 2;
    shape.nz = 1;
    build();
    view.VectorsShown = 1;
    flow(0.5, 0);
    const int still = boxCell(shape, 1, 1, 0);
    // Tiny but not zero: the drawing must treat such a speed as still water, and not merely skip
    // an exact zero.
    Cxvel[still] = 6e-7;
    Cyvel[still] = -4e-7;
    const auto ps = draw();
    // The factor from speed to pixels makes the fastest arrow about one fit() long; the 0.001
    // keeps it finite in still water. Here fit() is 439.9956, vf is 439.9956 / 0.501 = 878.23, and
    // a speed of 0.5 gives a shaft of 439 pixels after truncation.
    const double vf = fit() / (0.5 + 0.001);
    for (int ix = 0; ix < 2; ++ix)
        for (int iy = 0; iy < 2; ++iy) {
            const int c = boxCell(shape, ix, iy, 0);
            const auto shafts = shaftsFrom(ps, sx(c), sy(c));
            if (c == still) {
                EXPECT_TRUE(shafts.empty());
                continue;
            }
            ASSERT_EQ(shafts.size(), 1u);
            const int tip = sx(c) + static_cast<int>(0.5 * vf);
            EXPECT_EQ(shafts[0]->xs[1], tip);
            EXPECT_EQ(shafts[0]->pen.colour, Grey);
            const ArrowHead h = arrowHeads(sx(c), sy(c), tip, sy(c));
            EXPECT_TRUE(recorded::hasLine(ps, tip, sy(c), h.x1, h.y1));
            EXPECT_TRUE(recorded::hasLine(ps, tip, sy(c), h.x2, h.y2));
        }
    // The loop takes its expected heads from arrowHeads itself, so fixed numbers are needed to pin
    // that function down: an eastward arrow of 80 pixels has head ends 30 back from the tip and 10
    // to either side.
    const ArrowHead east = arrowHeads(100, 100, 180, 100);
    EXPECT_EQ(std::vector<int>({east.x1, east.y1, east.x2, east.y2}), (std::vector<int>{150, 110, 150, 90}));
}

TEST_F(ContourVectorMapTest, ZoomKeepsArrowLengthsAndVectorEnlargeScalesThemAndTheSpeed) {
    shape.nx1 = 2;
    shape.ny = 2;
    shape.nz = 1;
    build();
    view.VectorsShown = 1;
    flow(2, 0);
    const int c = boxCell(shape, 0, 0, 0);
    const struct {
        double zoom, vectors;
    } cases[] = {{1, 1}, {2, 1}, {1, 1.3}};
    // Built from fit() and not from scale(), so the zoom does not enter. At speed 2 the shaft is
    // 439 pixels at zoom 1 and at zoom 2, and 571 with the vectors enlarged by 1.3, while sx and
    // sy do move with the zoom.
    const double vf = fit() / (2 + 0.001);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.zoom * 10 + k.vectors);
        view.MapZoom = k.zoom;
        view.VectorScale = k.vectors;
        const auto ps = draw();
        const auto shafts = shaftsFrom(ps, sx(c), sy(c));
        ASSERT_EQ(shafts.size(), 1u);
        EXPECT_EQ(shafts[0]->xs[1] - shafts[0]->xs[0], static_cast<int>(2 * vf * k.vectors));
        // The 80-pixel scale arrow and its speed.
        EXPECT_TRUE(recorded::hasLine(ps, 30, H - 200, 110, H - 200));
        EXPECT_TRUE(recorded::hasLine(ps, 80, H - 220, 110, H - 200));
        EXPECT_TRUE(recorded::hasLine(ps, 80, H - 180, 110, H - 200));
        char speed[64];
        // The speed that would draw an 80-pixel arrow: 80 / 219.89 = 0.364 m/s with unscaled
        // vectors and 0.280 m/s when they are enlarged by 1.3. The 1e-15 guards the division, and
        // the text uses exponent form.
        std::snprintf(speed, sizeof speed, "Velocity %le m/s", 80 / (vf * k.vectors + 1e-15));
        ASSERT_NE(textAt(ps, 30, H - 170), nullptr);
        EXPECT_EQ(textAt(ps, 30, H - 170)->text, speed);
    }
}

// Shading 1 by the bed-change history, 2 the slide columns, 3 bed-cell numbers.
TEST_F(ContourVectorMapTest, Shadings) {
    Fint(404, 1) = 1;  // the history layers exist
    shape.nx1 = 3;
    shape.ny = 1;
    build();
    // The history is written to Surfaces[5], the sixth layer, so the test must stop here if the
    // option did not provide it.
    ASSERT_GE(NoSurfaceLayers, 6);
    view.VectorsShown = 1;
    flow(1, 0);
    // History rising along x: 0, 1, 2.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) Surfaces[5][i][j] = std::clamp(i - 2, 0, 2);

    options.ShadeMode = 1;
    auto ps = draw();
    auto polygons = recorded::ofKind(ps, Kind::Polygon);
    ASSERT_EQ(polygons.size(), 3u);
    // The lowest value is white and the grey darkens in proportion to the range: 255 - 128 * 0,
    // 255 - 128 * 0.5 and 255 - 128 * 1.
    const int greys[3] = {255, 191, 127};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(polygons[k]->brush.colour, (CanvasColour{static_cast<unsigned char>(greys[k]),
                                                           static_cast<unsigned char>(greys[k]),
                                                           static_cast<unsigned char>(greys[k])}));
        EXPECT_EQ(polygons[k]->pen.colour, polygons[k]->brush.colour);
        EXPECT_EQ(polygons[k]->rule, FillRule::Winding);
        EXPECT_EQ(polygons[k]->xs.size(), 4u);
    }
    EXPECT_EQ(recorded::linesWithPen(ps, OutlineBlue, 1, PenStyle::Dot).size(), 8u);

    // Only the middle column slides: grey; a solid outline 2 wide; no vectors.
    options.ShadeMode = 2;
    // The block's first column has i = 2, so i = 3 is the middle one of three, and j = 2 is the
    // single row.
    Bslideflag[pointbed[3][2]] = 1;
    ps = draw();
    polygons = recorded::ofKind(ps, Kind::Polygon);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0]->brush.colour, Grey);
    EXPECT_EQ(*std::min_element(polygons[0]->xs.begin(), polygons[0]->xs.end()), 0) << "the middle column";
    // The middle column spans grid x 1 to 2, which is screen x 0 to 299 at a scale of 299.9985.
    // The column before it lies left of the canvas edge.
    EXPECT_EQ(*std::max_element(polygons[0]->xs.begin(), polygons[0]->xs.end()), static_cast<int>(scale()));
    EXPECT_EQ(recorded::linesWithPen(ps, OutlineBlue, 2, PenStyle::Solid).size(), 8u);
    EXPECT_TRUE(recorded::linesWithPen(ps, OutlineBlue, 1, PenStyle::Dot).empty());
    // VectorsShown is still 1, so it is the slide shading that suppresses the scale, the sides and
    // the arrows.
    EXPECT_EQ(recorded::findText(ps, "Velocity"), nullptr);
    EXPECT_TRUE(mapLines(ps, Blue, 1).empty()) << "no boundary sides";
    EXPECT_TRUE(mapLines(ps, Black, 1).empty()) << "no arrows";

    options.ShadeMode = 3;
    ps = draw();
    for (int ix = 0; ix < 3; ++ix) {
        const int c = boxCell(shape, ix, 0, 0);
        const Prim* number = textAt(ps, sx(c), sy(c));
        ASSERT_NE(number, nullptr) << ix;
        // The array index runs two ahead of the column number ix, because the block's cells start
        // at i = 2.
        EXPECT_EQ(number->text, std::to_string(pointbed[ix + 2][2]));
    }
}

TEST_F(ContourVectorMapTest, WithoutBlocksTheDrawingEndsAfterTheShading) {
    Fint(236, 1) = 1;
    build();
    // A column that would be shaded if the block were visited, so an empty picture shows that the
    // shading was skipped along with the outline and legend.
    Bslideflag[pointbed[2][2]] = 1;
    options.ShadeMode = 2;
    // Set after build(), which fills in the block count of the new grid.
    NoBlocks = 0;
    const auto ps = draw();
    // The background alone is left; neither the legend nor the caption is drawn.
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].kind, Kind::Rectangle);
}

// Levels nk - 1 and nk show the top cells, level 1 the bed cells, in the
// contours and in the level arrows.
TEST_F(ContourVectorMapTest, TheLevelRuleIsOneStepShorterThanTheContourMaps) {
    shape.nz = 3;  // nk = 4
    build();
    // Pressure and speed grow with the cell's height in its column.
    for (int ix = 0; ix < shape.nx1; ++ix)
        for (int iy = 0; iy < shape.ny; ++iy)
            for (int iz = 0; iz < 3; ++iz) {
                const int c = boxCell(shape, ix, iy, iz);
                Cpres[c] = 10 * iz;
                Cxvel[c] = iz + 1;
                Cyvel[c] = 0;
            }
    view.VectorsShown = 1;
    options.VectorLevelMode = 1;
    options.VariableLetter = 'p';
    const int c = boxCell(shape, 0, 0, 0);
    // The factor comes from the bed cells' speed of 1 at all four levels, so the arrows lengthen
    // with the level: at level 3 the speed is 3 and the shaft three times as long.
    const double vf = fit() / (1 + 0.001);  // vmax of the bed cells
    // The cell shown is level - 1 counted from the bed, held at the top cell: level 3 already
    // gives cell 2, and level 4 gives cell 2 again.
    const struct {
        int level, cellAbove;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.level);
        DisplayLevel = k.level;
        const auto ps = draw();
        // Pressure is uniform over the plan, so the written-back maximum tells directly which
        // layer was contoured: 0, 10, 20 and 20.
        EXPECT_DOUBLE_EQ(ContourMax, 10 * k.cellAbove);
        const auto shafts = shaftsFrom(ps, sx(c), sy(c));
        ASSERT_EQ(shafts.size(), 1u) << "no bed arrow in this mode";
        EXPECT_EQ(shafts[0]->xs[1] - shafts[0]->xs[0], static_cast<int>((k.cellAbove + 1) * vf));
        EXPECT_EQ(shafts[0]->pen.colour, Black);
    }
}

TEST_F(ContourVectorMapTest, ModeZeroWritesTheBlockRangeBackAndOtherModesKeepIt) {
    build();
    options.VariableLetter = 'z';
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) zval[i][j][1] = 0.5 * Xgrid[i][j];
    const struct {
        int mode;
        double min, max;
    } cases[] = {{0, 0.5, 2.0}, {1, -3.0, 9.0}, {-1, -3.0, 9.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ContourVectorRangeMode = c.mode;
        // Seeded again for each case, because mode 0 overwrites the range and the other modes must
        // find -3 and 9 to keep them.
        ContourMin = -3;
        ContourMax = 9;
        const auto ps = draw();
        EXPECT_DOUBLE_EQ(ContourMin, c.min);
        EXPECT_DOUBLE_EQ(ContourMax, c.max);
        // The first level lies 5 per cent inside the range: 0.5 + 0.05 * 1.5 = 0.575 in mode 0,
        // and -3 + 0.05 * 12 = -2.4 in the others.
        EXPECT_DOUBLE_EQ(ContourLevels[0], c.min + 0.05 * (c.max - c.min));
    }
}

// Block 0 or a record outside the plan arrays: outline, shading and arrows skip it.
TEST_F(ContourVectorMapTest, ARecordThatDoesNotFitDrawsNoBlockPart) {
    Fint(404, 1) = 1;
    build();
    flow(1, 0);
    view.VectorsShown = 1;
    options.ShadeMode = 1;
    options.VariableLetter = 'z';
    const BlockRecord saved = BlockTable[1];
    // Choice 0 names no block. Choice 1 names a real one whose iend is pushed past ni, so using it
    // as a loop bound would read beyond the plan arrays.
    for (int choice : {0, 1}) {
        SCOPED_TRACE(choice);
        ContourVectorBlock = choice;
        BlockTable[1] = saved;
        if (choice == 1) BlockTable[1].iend = ni + 40;
        const auto ps = draw();
        EXPECT_EQ(count(ps, Kind::Polygon), 0);
        EXPECT_EQ(count(ps, Kind::Spline), 0);
        EXPECT_TRUE(recorded::linesWithPen(ps, OutlineBlue, 1, PenStyle::Dot).empty());
        EXPECT_TRUE(recorded::linesWithPen(ps, Grey, 1).empty());
    }
    // The global record is put back, so the fixture's clean-up meets a block that fits its arrays
    // again.
    BlockTable[1] = saved;
}

// An export writer may leave a layer and a size the arrays do not hold.
TEST_F(ContourVectorMapTest, OutOfRangeLayerAndSizeAreReadInsideTheArrays) {
    // Two fractions are set before the build, so size 99 is far above what the case has, and layer
    // -5 is below any index.
    nfractions = 2;
    Diameter[1] = 0.002;  // S 1: a case with sediment
    build();
    options.VariableLetter = 'c';
    DisplaySize = 99;
    DisplayLayer = -5;
    const auto ps = draw();
    EXPECT_NE(recorded::findText(ps, "Sediment concentration, min:"), nullptr);
    EXPECT_EQ(DisplaySize.load(), 99) << "read, not written";
    EXPECT_EQ(DisplayLayer.load(), -5);
    // The shared choices go back to values inside the range, as later tests read the same globals.
    DisplaySize = 1;
    DisplayLayer = 1;
}

}  // namespace

}  // namespace contour_vector_map_test
}  // namespace
