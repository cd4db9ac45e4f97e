// The longitudinal profile and the cross-section on a recording canvas, over
// a sloping box channel with a log-law velocity profile and hand-set bed layers.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/legend_numbers.h"
#include "gui/tests/recorded.h"
#include "gui/views/arrow_heads.h"
#include "gui/views/contour_range.h"
#include "gui/views/section_view.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
namespace section_view_test {

namespace {
using namespace recorded;

constexpr int W = 600, H = 440;
const CanvasColour Red{255, 0, 0}, Blue{0, 0, 255}, Green{0, 255, 0}, Black{0, 0, 0};

class SectionViewTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        // Six columns along x, bed falling 0.1 m per metre, four cells per column.
        shape.nx1 = 6;
        shape.ny = 3;
        shape.nz = 4;
        shape.slope = 0.1;
        ContourMin = ContourMax = 0;
    }
    void build() {
        buildBoxGrid(shape);
        Pint(3, 1) = 3;  // section line i (columns 2..7)
        Pint(3, 2) = 3;  // profile line j (columns 2..4)
    }
    // A log-law velocity along x: u = ln(z / 0.01) / 0.4 over the height above the bed.
    void logLawVelocity() {
        for (int c = 1; c <= NoCells; ++c) {
            const int bottom = Bcellb[Cbedcell[c]];
            const double zb = Pz[Cpoint1[bottom]];
            Cxvel[c] = std::log((Czcenter[c] - zb) / 0.01) / 0.4;
            Cyvel[c] = 0;
            Czvel[c] = 0;
        }
    }
    std::vector<Prim> draw(SectionAxis axis, int block = 1, int rangeMode = 0) {
        RecordingCanvas canvas;
        drawSection(canvas, axis, W, H, view, options, block, rangeMode, distance);
        return canvas.primitives();
    }
    // Fill colours of the polygons in drawing order.
    static std::vector<CanvasColour> fills(const std::vector<Prim>& ps) {
        std::vector<CanvasColour> out;
        for (const Prim* p : ofKind(ps, Kind::Polygon)) out.push_back(p->brush.colour);
        return out;
    }

    BoxGridShape shape;
    ViewState view;
    SectionOptions options;
    std::vector<double> distance;
};

// y of a level on the profile with the fixture's extents.
double fitOf(double length, double zrange) { return std::min(W / (length + 1e-5), H / (zrange + 1e-5)); }
}  // namespace

TEST_F(SectionViewTest, ProfileCellsFilledByTheRamp) {
    build();
    view.OffsetY = 100;
    options.FillShown = 1;
    // Pressure rising along the channel: the first column is the minimum, the last the maximum.
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 1000.0 * (Cxcenter[c] - 0.5);
    const auto ps = draw(SectionAxis::Longitudinal);
    const auto polys = ofKind(ps, Kind::Polygon);
    ASSERT_EQ(polys.size(), 24u) << "six columns of four cells";
    EXPECT_EQ(polys.front()->brush.colour, (CanvasColour{128, 255, 255}));
    EXPECT_EQ(polys.back()->brush.colour, (CanvasColour{128, 0, 0}));
    const int c3 = 255 - static_cast<int>(2000.0 / (5000.0 + 1e-15) * 255);  // third column
    EXPECT_EQ(polys[8]->brush.colour, (CanvasColour{128, static_cast<unsigned char>(c3), static_cast<unsigned char>(c3)}));
    EXPECT_EQ(polys.front()->rule, FillRule::Winding);
    EXPECT_EQ(polys.front()->pen.colour, (CanvasColour{128, 255, 255})) << "outline in the fill colour without grid";
    EXPECT_NEAR(ContourMin, 0.0, 1e-9);
    EXPECT_NEAR(ContourMax, 5000.0, 1e-9);

    // Corners 1, 2, 6, 5 of the first cell; levels measured from the lowest
    // bed of the drawn grid points (the last line, x = 6).
    const double s = fitOf(6, 2.6);  // the 6 m length limits the fit
    const double zmin = zval[7][3][1];
    auto y = [&](int p) { return H - 100 - static_cast<int>((Pz[p] - zmin) * s); };
    const int c = boxCell(shape, 0, 1, 0);
    const int xe = static_cast<int>(1 * s);
    EXPECT_EQ(polys.front()->xs, (std::vector<int>{0, xe, xe, 0}));
    EXPECT_EQ(polys.front()->ys, (std::vector<int>{y(Cpoint1[c]), y(Cpoint2[c]), y(Cpoint6[c]), y(Cpoint5[c])}));

    // A constant field takes the minimum colour everywhere.
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 7.0;
    for (const CanvasColour& f : fills(draw(SectionAxis::Longitudinal))) EXPECT_EQ(f, (CanvasColour{128, 255, 255}));

    // A user range clamps to its ends.
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 1000.0 * (Cxcenter[c] - 0.5);
    ContourMin = 1500;
    ContourMax = 3500;
    const auto user = fills(draw(SectionAxis::Longitudinal, 1, 1));
    EXPECT_EQ(user[0], (CanvasColour{128, 255, 255}));
    EXPECT_EQ(user[4], (CanvasColour{128, 255, 255}));
    EXPECT_EQ(user[20], (CanvasColour{128, 0, 0}));
    EXPECT_EQ(user[16], (CanvasColour{128, 0, 0}));
    EXPECT_DOUBLE_EQ(ContourMax, 3500.0) << "a user range is not overwritten";
}

// A filled section has a colour key: the ramp from the maximum's colour at
// the top to the minimum's at the bottom, with both values and the unit;
// none without the fill.
TEST_F(SectionViewTest, FilledSectionsHaveAColourKeyWithValuesAndUnit) {
    build();
    options.FillShown = 1;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 1000.0 + 0.25 * c;
    const struct {
        SectionAxis axis;
        unsigned char red;
        int x, top;
    } cases[] = {{SectionAxis::Longitudinal, 128, 20, H - 50}, {SectionAxis::Cross, 0, W - 170, H - 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.axis));
        const auto ps = draw(c.axis);
        std::vector<const Prim*> ramp;
        for (const Prim* p : ofKind(ps, Kind::Rectangle))
            if (p->xs[0] == c.x && p->brush.mode == RecordingCanvas::Brush::Mode::Solid) ramp.push_back(p);
        ASSERT_GE(ramp.size(), 8u);
        EXPECT_EQ(ramp.front()->ys[0], c.top);
        EXPECT_EQ(ramp.front()->brush.colour.r, c.red);
        EXPECT_LT(ramp.front()->brush.colour.g, 20) << "the maximum's dark end at the top";
        EXPECT_GT(ramp.back()->brush.colour.g, 235) << "the minimum's light end at the bottom";
        EXPECT_NE(findText(ps, (plainNumber(ContourMax) + " Pa").c_str()), nullptr);
        EXPECT_NE(findText(ps, (plainNumber(ContourMin) + " Pa").c_str()), nullptr);
    }
    options.FillShown = 0;
    EXPECT_EQ(findText(draw(SectionAxis::Cross), (plainNumber(ContourMax) + " Pa").c_str()), nullptr);
    // Velocities in m/s, a concentration as a volume fraction.
    options.FillShown = 1;
    options.VariableLetter = 'h';
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.5;
    EXPECT_NE(findText(draw(SectionAxis::Longitudinal), "0.5 m/s"), nullptr);
}

TEST_F(SectionViewTest, BedSurfaceAndWalls) {
    build();
    const struct {
        SectionAxis axis;
        double startArea;
        std::size_t red, blue;
    } cases[] = {
        // Profile: six bed lines, the west and east walls of four cells each.
        {SectionAxis::Longitudinal, 1.0, 6 + 8, 6},
        {SectionAxis::Longitudinal, 0.0, 6 + 4, 6},
        // Section: three columns, the south and north walls.
        {SectionAxis::Cross, 1.0, 3 + 8, 3},
        {SectionAxis::Cross, 0.0, 3 + 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startArea + (c.axis == SectionAxis::Cross ? 10 : 0));
        options.FillShown = 0;
        options.LineThickness = 0;
        for (int iz = 0; iz < shape.nz; ++iz) {
            Fareas[Csurfw[boxCell(shape, 0, 1, iz)]] = c.startArea;
            Fareas[Csurfs[boxCell(shape, 1, 0, iz)]] = c.startArea;
        }
        const auto ps = draw(c.axis);
        EXPECT_EQ(linesWithPen(ps, Red, 1).size(), c.red);
        EXPECT_EQ(linesWithPen(ps, Blue, 1).size(), c.blue);
    }
}

TEST_F(SectionViewTest, ProfileTextsAndScaleBars) {
    build();
    stimet = 3.25;
    view.OffsetY = 100;
    options.VerticalScale = 2.0;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = c;
    const auto ps = draw(SectionAxis::Longitudinal);
    const Prim* time = findText(ps, "Time ");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text, "Time 3.250000 sec, profile 3");
    EXPECT_EQ(time->xs[0], 50);
    EXPECT_EQ(time->ys[0], 30);
    char want[128];
    std::snprintf(want, sizeof want, "Pressure: max %lf min %lf Pa", ContourMax, ContourMin);
    const Prim* cap = findText(ps, "Pressure");
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->text, want);
    EXPECT_EQ(cap->ys[0], 60);

    // Bars of the longest round lengths within a third of the width and
    // within 30 pixels upward.
    const double s = fitOf(6, 2.6);
    const double along = roundLength(200 / s), up = roundLength(30 / (s * 2.0));
    const int end = 300 + static_cast<int>(along * s), top = 420 - static_cast<int>(up * s * 2.0);
    EXPECT_GT(end, 300 + 200 * 2 / 5);
    EXPECT_GT(top, 390 - 1);
    EXPECT_LT(top, 420 - 30 * 2 / 5);
    EXPECT_TRUE(hasLine(ps, 300, 420, end, 420)) << "horizontal bar";
    EXPECT_TRUE(hasLine(ps, 500, 420, 500, top)) << "vertical bar";
    std::snprintf(want, sizeof want, "%.2lf meters", along);
    const Prim* h = findText(ps, want);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->xs[0], 300 + 150 - 40);
    std::snprintf(want, sizeof want, "%.2lf meters", up);
    const Prim* v = findText(ps, want);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->xs[0], 520);
    EXPECT_EQ(v->ys[0], 400);
}

TEST_F(SectionViewTest, ArrowsFollowTheLogLaw) {
    build();
    logLawVelocity();
    view.VectorsShown = 1;
    view.VectorScale = 0.5;  // the last column's arrows stay inside the area
    const auto ps = draw(SectionAxis::Longitudinal);
    const auto green = linesWithPen(ps, Green, 1);
    ASSERT_EQ(green.size(), 3u * 24);
    // Shafts of one column, from the bed up: horizontal (W = 0), growing.
    int previous = -1;
    for (int k = 0; k < 4; ++k) {
        const Prim& shaft = *green[3 * k];
        EXPECT_EQ(shaft.ys[0], shaft.ys[1]);
        const int len = shaft.xs[1] - shaft.xs[0];
        EXPECT_GT(len, previous);
        previous = len;
        const ArrowHead head = arrowHeads(shaft.xs[0], shaft.ys[0], shaft.xs[1], shaft.ys[1]);
        EXPECT_TRUE(isLine(*green[3 * k + 1], shaft.xs[1], shaft.ys[1], head.x1, head.y1));
    }
    // Base at the column middle; the reference arrow and its speed.
    const double s = fitOf(6, 2.6);
    EXPECT_EQ(green[0]->xs[0], static_cast<int>(1 * s) / 2);
    double umax = 0;
    for (int c = 1; c <= NoCells; ++c) umax = std::max(umax, std::fabs(Cxvel[c]));
    const double a = s / (umax + 0.001) * 0.5;
    EXPECT_EQ(previous, static_cast<int>(Cxvel[boxCell(shape, 0, 1, 3)] * a));
    const auto magenta = linesWithPen(ps, {255, 0, 255}, 1);
    ASSERT_EQ(magenta.size(), 3u);
    EXPECT_TRUE(isLine(*magenta[0], 50, 100, 130, 100));
    EXPECT_TRUE(isLine(*magenta[2], 100, 120, 130, 100));
    const Prim* legend = findText(ps, "Velocity ");
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->ys[0], 140);
    EXPECT_NEAR(std::atof(legend->text.c_str() + 9) / (80 / (a + 1e-15)), 1.0, 1e-5);
}

TEST_F(SectionViewTest, BedLayersFillTheBedToTheFixedLevel) {
    nfractions = 3;
    Fint(134) = 4;
    build();
    const int b = pointbed[2][3];  // first column of the profile
    BlayerTop[b] = 2;
    // Layer 0: fraction 3 dominant; 1: all zero; 2: fraction 1.
    const double layers[3][4] = {{0.2, 0.1, 0.2, 0.7}, {0.1, 0, 0, 0}, {0.3, 0.9, 0.05, 0.05}};
    for (int L = 0; L < 3; ++L)
        for (int f = 0; f <= 3; ++f) BSedDistrib[L][f][b] = layers[L][f];
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) Surfaces[3][i][j] = -1.5;
    view.OffsetY = 200;  // the fixed level lies 0.9 m below the lowest bed
    const struct {
        int f37, mode;
        std::size_t polygons;
    } cases[] = {{3, 1, 3 + 5}, {3, 2, 3 + 5}, {1, 1, 0}, {3, 0, 0}};  // the other five columns: one empty layer
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f37 * 10 + c.mode);
        Fint(37) = c.f37;
        options.BedLayerMode = c.mode;
        const auto drawn = draw(SectionAxis::Longitudinal);
        const auto polys = ofKind(drawn, Kind::Polygon);
        ASSERT_EQ(polys.size(), c.polygons);
        if (!c.polygons) continue;
        // Top layer first: navy, then the empty layer maroon, then cyan at the bottom.
        const CanvasColour want[3] = {{0, 0, 128}, {128, 0, 0}, {0, 255, 255}};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(polys[k]->pen.colour, want[k]);
            const CanvasColour brush = c.mode == 2 ? CanvasColour{255, 255, 255} : want[k];
            EXPECT_EQ(polys[k]->brush.colour, brush);
        }
        // The stack starts at the bed and ends at the fixed level on both sides.
        const Prim& first = *polys[0];
        const Prim& last = *polys[2];
        const auto ps = draw(SectionAxis::Longitudinal);
        const auto bed = linesWithPen(ps, Red, 1);
        ASSERT_FALSE(bed.empty());
        EXPECT_EQ(first.ys[0], bed[0]->ys[0]);
        EXPECT_EQ(first.ys[1], bed[0]->ys[1]);
        EXPECT_EQ(last.ys[2], last.ys[3]) << "flat fixed level";
        for (std::size_t k = 0; k + 1 < 3; ++k) {
            EXPECT_EQ(polys[k]->ys[3], polys[k + 1]->ys[0]) << "layers join at the west side";
            EXPECT_EQ(polys[k]->ys[2], polys[k + 1]->ys[1]) << "and at the east side";
        }
    }
}

TEST_F(SectionViewTest, SlideRunDrawsBothBlocks) {
    shape.slideBlock = true;
    shape.slideNz = 2;
    Fint(236, 1) = 1;
    build();
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) Surfaces[0][i][j] = 0.1;
    options.FillShown = 1;
    const auto ps = draw(SectionAxis::Longitudinal);
    const auto polys = ofKind(ps, Kind::Polygon);
    ASSERT_EQ(polys.size(), 6u * 4 + 6u * 2) << "block 1 and the slide block on its own line";
    // Each block starts at distance 0.
    EXPECT_EQ(polys[0]->xs[0], 0);
    EXPECT_EQ(polys[24]->xs[0], 0);
    EXPECT_EQ(linesWithPen(ps, {255, 128, 128}, 1).size(), 6u) << "the starting bed under block 1 only";

    // A line outside a block's range leaves that block out.
    Pint(3, 2) = 40;
    EXPECT_TRUE(ofKind(draw(SectionAxis::Longitudinal), Kind::Polygon).empty());
}

TEST_F(SectionViewTest, CrossSectionRampPensAndLegend) {
    shape.slideBlock = true;
    shape.slideNz = 2;
    Fint(236, 1) = 1;
    build();
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = Czcenter[c];
    options.FillShown = 1;
    view.GridShown = 1;
    view.VectorsShown = 1;
    // Block 2 alone: the slide block, red-tinted, its bed cells grey.
    const auto slideDrawn = draw(SectionAxis::Cross, 2);
    const auto slide = ofKind(slideDrawn, Kind::Polygon);
    ASSERT_EQ(slide.size(), 3u * 2);
    for (std::size_t k = 0; k < slide.size(); ++k) {
        const CanvasColour f = slide[k]->brush.colour;
        if (k % 2 == 0)
            EXPECT_TRUE(f.r == f.g && f.g == f.b) << "bed cell grey";
        else
            EXPECT_TRUE(f.r == 255 && f.g == f.b) << "red-tinted above";
    }
    // Block 1 (with the slide block): ordinary cells cyan-tinted.
    const auto both = draw(SectionAxis::Cross);
    const auto polys = ofKind(both, Kind::Polygon);
    ASSERT_EQ(polys.size(), 3u * 4 + 3u * 2);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(polys[k]->brush.colour.r, 0);

    // Pens by line thickness: the main ones 2 px, the level lines 1 px.
    options.LineThickness = 1;
    const auto thick = draw(SectionAxis::Cross);
    EXPECT_TRUE(linesWithPen(thick, Black, 1).empty());
    EXPECT_FALSE(linesWithPen(thick, Black, 2).empty());
    EXPECT_TRUE(linesWithPen(thick, Red, 1).empty());
    EXPECT_FALSE(linesWithPen(thick, Red, 2).empty());
    EXPECT_TRUE(linesWithPen(thick, Blue, 1).empty());
    EXPECT_EQ(linesWithPen(thick, {255, 128, 128}, 1).size(), 3u);
    EXPECT_EQ(linesWithPen(thick, {255, 128, 255}, 1).size(), 3u);

    // The green legend with green text, then black again.
    const auto legend = linesWithPen(thick, Green, 2);
    ASSERT_GE(legend.size(), 3u);
    EXPECT_TRUE(isLine(*legend[legend.size() - 3], 50, H - 60, 130, H - 60));
    const Prim* speed = findText(thick, "Velocity ");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->ys[0], H - 30);
    EXPECT_EQ(speed->textColour, Green);
    const Prim* time = findText(thick, "Time ");
    ASSERT_NE(time, nullptr);
    EXPECT_NE(time->text.find(" sec, section 3"), std::string::npos);
    EXPECT_EQ(time->textColour, Black);

    // No fill: no polygons, the caption stays.
    options.FillShown = 0;
    const auto bare = draw(SectionAxis::Cross);
    EXPECT_TRUE(ofKind(bare, Kind::Polygon).empty());
    EXPECT_NE(findText(bare, "Pressure: max "), nullptr);
}

// A line of dry columns: the caption says so instead of the extremes the
// search starts from (1e9, -1e9), the shared range stays as other views left
// it, and no colour key is drawn for nothing.
TEST_F(SectionViewTest, EmptySectionsSayWhy) {
    build();
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) zval[i][j][0] = 0;
    const struct {
        SectionAxis axis;
        const char* caption;
    } cases[] = {{SectionAxis::Longitudinal, "No wet cell on profile 3: the water does not reach it."},
                 {SectionAxis::Cross, "No wet cell on section 3: the water does not reach it."}};
    for (const auto& c : cases) {
        ContourMin = 2.5;
        ContourMax = 7.5;
        const auto ps = draw(c.axis);
        EXPECT_DOUBLE_EQ(ContourMin, 2.5);
        EXPECT_DOUBLE_EQ(ContourMax, 7.5);
        EXPECT_EQ(findText(ps, "Pressure"), nullptr);
        const Prim* cap = findText(ps, "No wet cell");
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->text, c.caption);
        EXPECT_EQ(findText(ps, " Pa"), nullptr) << "no colour key";
        for (const Prim& q : ps) {
            if (q.kind == Kind::Text && q.text.find("meters") != std::string::npos) {
                EXPECT_GT(std::atof(q.text.c_str()), 0) << "a scale bar of a length: " << q.text;
            }
        }
    }
}

// Long lines: the distance table follows the grid (no fixed bound), and a
// line index far outside the grid draws only the texts.
TEST_F(SectionViewTest, LongLinesAndLinesOutsideTheGrid) {
    const struct {
        SectionAxis axis;
        int nx, ny;
        double length;
    } cases[] = {{SectionAxis::Longitudinal, 50010, 1, 50010.0}, {SectionAxis::Cross, 1, 1100, 1100.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nx);
        resetCaseState();
        MaxCeller = 51000;
        MaxPoints = 201000;
        MaxFlater = 260000;
        shape = BoxGridShape();
        shape.nx1 = c.nx;
        shape.ny = c.ny;
        shape.nz = 1;
        build();
        Pint(3, 1) = 2;
        Pint(3, 2) = 2;
        const auto ps = draw(c.axis);
        const double s = W / (c.length + 1e-5);
        char want[64];
        std::snprintf(want, sizeof want, "%.2lf meters", roundLength(200 / s));
        EXPECT_NE(findText(ps, want), nullptr) << want;
        EXPECT_EQ(distance.size(), static_cast<std::size_t>((c.axis == SectionAxis::Longitudinal ? ni : nj) + 2));
    }
    Pint(3, 1) = 5000;
    Pint(3, 2) = 5000;
    for (SectionAxis axis : {SectionAxis::Longitudinal, SectionAxis::Cross}) {
        const auto ps = draw(axis);
        EXPECT_TRUE(ofKind(ps, Kind::Polygon).empty());
        EXPECT_EQ(linesWithPen(ps, Red, 1).size(), 0u);
        EXPECT_NE(findText(ps, "Time "), nullptr);
        EXPECT_EQ(Pint(3, 1), 5000) << "never written back";
    }
}

// Block 2 alone whose i range ends before block 1's: the fit spans block 2.
TEST_F(SectionViewTest, SecondBlockAloneFitsItsOwnLength) {
    shape.nx1 = 4;
    shape.nx2 = 3;
    shape.slope = 0;
    build();
    const auto ps = draw(SectionAxis::Longitudinal, 2);
    EXPECT_EQ(linesWithPen(ps, Red, 1).size(), 3u + 4) << "block 2's three bed lines and its east wall";
    // 3 m long, 2 m deep: the length limits the fit (200 against 220 pixels per metre).
    const double s = fitOf(3, 2.0);
    char want[64];
    std::snprintf(want, sizeof want, "%.2lf meters", roundLength(200 / s));
    EXPECT_NE(findText(ps, want), nullptr) << want;
}

}  // namespace section_view_test
}  // namespace
