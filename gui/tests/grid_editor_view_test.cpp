// The grid editor's picture on a recording canvas: the texts and scale bar of
// an empty editor, the grid lines of the blocks, the geodata colours and
// thinning, the hover search and the fixpoint edits a pick leaves pending.
#include "gui/tests/grid_editor_fixture.h"

#include "gui/main/grid_editor_view.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace {
// Black is the pen of an ordinary block's lines and navy that of a nested one. gridLines() tells
// grid lines from other lines by these two colours, so another item drawn with its own black or
// navy pen would upset the line counts below.
constexpr CanvasColour Black{0, 0, 0};
constexpr CanvasColour Red{255, 0, 0};
constexpr CanvasColour Navy{0, 0, 128};

// Each test sets the global editor state and the members of view, calls draw() and reads back what
// the canvas recorded. GoogleTest builds a new fixture object per test, so view and canvas start
// fresh, while the globals are reset by the base class before and after.
class GridEditorPicture : public GridEditorPlanTest {
protected:
    // The pixel positions expected in these tests follow from this 600 x 500 window.
    GridEditorPicture() {
        view.WindowWidth = 600;
        view.WindowHeight = 500;
    }
    // Records one complete picture. The canvas is cleared first, as several tests draw in a loop
    // and would otherwise count the lines of earlier passes too. The same canvas is given for both
    // canvas arguments, so one list holds what goes to either. The returned reference is to the
    // member: the next draw() changes what it shows.
    const RecordingCanvas& draw() {
        canvas.clear();
        drawGridEditorPicture(view, canvas, canvas);
        return canvas;
    }
    // Lines drawn with a grid pen (black or navy).
    std::vector<Primitive> gridLines() {
        std::vector<Primitive> out;
        // The default pen is ruled out before the colour is compared, so a line drawn without a
        // pen of its own is not counted whatever colour the default has.
        for (const Primitive& p : primitivesOf(canvas, PrimitiveKind::Line))
            if (!p.pen.isDefault && (p.pen.colour == Black || p.pen.colour == Navy)) out.push_back(p);
        return out;
    }
    // Squares of geodata points (rectangles drawn with a square-sized pen).
    std::vector<Primitive> squares() {
        std::vector<Primitive> out;
        // A rectangle is recorded as position and size: xs[0] is the left edge and xs[1] the
        // width. The pen width and the rectangle width must both equal the view's present square
        // size, which keeps the window background out of the list.
        for (const Primitive& p : primitivesOf(canvas, PrimitiveKind::Rectangle))
            if (!p.pen.isDefault && p.pen.width == view.GeodataSquareSize && p.xs[1] == view.GeodataSquareSize)
                out.push_back(p);
        return out;
    }

    GridEditorView view;
    RecordingCanvas canvas;
};

// Compares the first recorded coordinate pair, which is the position of a text or the upper left
// corner of a rectangle. The text is added to a failure to show which item was misplaced.
void expectAt(const Primitive& p, int x, int y) {
    EXPECT_EQ(p.xs[0], x) << p.text;
    EXPECT_EQ(p.ys[0], y) << p.text;
}

// An editor without a block says how to begin one, where the grid points
// would stand; with nothing to measure (no block, no geodata point) it draws
// no scale bar, which read "0.00 meters".
TEST_F(GridEditorPicture, EmptyEditorShowsItsTextsAndHowToBeginABlock) {
    const RecordingCanvas& c = draw();
    EXPECT_EQ(view.WorldMinX, 0.0);
    EXPECT_EQ(view.WorldMinY, 0.0);
    // The background must be the first rectangle and fill the window from (0,0); drawn any later,
    // it would cover what came before it.
    const auto rects = primitivesOf(c, PrimitiveKind::Rectangle);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0].xs, (std::vector<int>{0, 600}));
    EXPECT_EQ(rects[0].ys, (std::vector<int>{0, 500}));
    ASSERT_EQ(textsOf(c, "GridEditor").size(), 1u);
    expectAt(textsOf(c, "GridEditor")[0], 50, 50);
    ASSERT_EQ(textsOf(c, "NoBlocks 0, BlockID 0, ViewBlockID 1").size(), 1u);
    expectAt(textsOf(c, "NoBlocks 0, BlockID 0, ViewBlockID 1")[0], 300, 70);
    ASSERT_EQ(textsOf(c, "Block 1").size(), 1u);
    expectAt(textsOf(c, "Block 1")[0], 500, 470);

    // Both lambdas read the canvas when they are called, so in the loop below they see the latest
    // picture.
    const auto hint = [&](int k) { return textsOf(canvas, NoBlockHint[k]); };
    // Finds the scale bar's text by its unit, whatever its number, and gives an empty string if no
    // text has it.
    const auto scaleText = [&] {
        for (const Primitive& p : primitivesOf(canvas, PrimitiveKind::Text))
            if (p.text.find(" meters") != std::string::npos) return p.text;
        return std::string();
    };
    EXPECT_NE(std::string(NoBlockHint[0]).find("Add Block > New - size"), std::string::npos);
    EXPECT_NE(std::string(NoBlockHint[1]).find("Geodata > Read geodata"), std::string::npos);
    const struct {
        const char* name;
        bool geodata, block;
        bool hinted;
        bool scaled;
    } cases[] = {
        {"nothing", false, false, true, false},
        {"geodata points only", true, false, true, true},
        {"a block beside the geodata points", false, true, false, true},
    };
    // The rows build on each other, as nothing is reset between them: the third still has the
    // geodata points of the second. Their order therefore matters.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.geodata) setGeodata({10, 50}, {10, 40}, {1, 2});
        if (k.block) planWithBlockOne();
        draw();
        for (int line = 0; line < 2; ++line) {
            ASSERT_EQ(hint(line).size(), k.hinted ? 1u : 0u) << line;
            if (k.hinted) expectAt(hint(line)[0], 50, static_cast<int>(GridPointsHintTop) + 20 * line);
        }
        // Counts lines with both ends in the band 465..475. The block's south side at y = 450
        // stays outside it, so grid lines do not add to the count.
        std::size_t barLines = 0;  // at the foot, y = 500 - 30 +- 5
        for (const Primitive& p : primitivesOf(canvas, PrimitiveKind::Line))
            barLines += p.ys[0] >= 465 && p.ys[0] <= 475 && p.ys[1] >= 465 && p.ys[1] <= 475;
        EXPECT_EQ(barLines, k.scaled ? 3u : 0u) << "the scale bar and its two ticks, or nothing";
        if (k.scaled) {
            EXPECT_NE(scaleText(), "0.00 meters");
            EXPECT_FALSE(scaleText().empty());
        } else {
            EXPECT_TRUE(scaleText().empty()) << scaleText();
        }
    }
}

TEST_F(GridEditorPicture, TransformFitsTheBlockAndScaleBarMeasuresIt) {
    planWithBlockOne();
    // Drawing computes the scale and the world origin, so the transform can be checked only after
    // it.
    draw();
    // Extent 10..50 x 10..40 m: 12 px per metre; (10,10) at (20,450), (50,40) at (500,90).
    EXPECT_NEAR(view.ViewScale, 12.0, 1e-4);
    EXPECT_EQ(editorWindowX(view, 10.0), 20);
    EXPECT_EQ(editorWindowY(view, 10.0), 450);
    EXPECT_EQ(editorWindowX(view, 50.0), 500);
    EXPECT_EQ(editorWindowY(view, 40.0), 90);
    // 100 pixels of bar room hold 8.33 m: the bar is the round 5 m, 60 pixels.
    EXPECT_EQ(textsOf(canvas, "5.00 meters").size(), 1u);
    // The bar's end tick is expected as the last line of the picture, so the bar must come after
    // the grid lines. It runs from x = 100 over 60 pixels to 160, and the tick is vertical, hence
    // the same x twice.
    const auto lines = primitivesOf(canvas, PrimitiveKind::Line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().xs, (std::vector<int>{160, 160})) << "the bar's end tick";
}

// One way of drawing block 1 and what it must give. The count in lines includes the ticks, since
// they are drawn with the grid pen too.
struct LineCase {
    const char* name;
    int outlineMode, numberStep, offsetY;
    size_t lines, labels;
};

// GoogleTest finds this function through the namespace of its argument and prints the case name in
// failures; without it the struct would appear as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class GridEditorLines : public GridEditorPicture, public ::testing::WithParamInterface<LineCase> {};

// Checks the counts and the band at the top that grid lines keep out of. In the case TopBand the
// rows lie at y = 410, 290, 170 and 50, so the four north segments and the upper segment of the
// two vertical sides drop out: 14 - 4 - 2 = 8.
TEST_P(GridEditorLines, SegmentsTicksAndLabels) {
    const LineCase& k = GetParam();
    planWithBlockOne();
    view.OutlineMode = k.outlineMode;
    view.GridNumberStep = k.numberStep;
    view.OffsetY = k.offsetY;
    draw();
    for (const Primitive& p : gridLines()) {
        EXPECT_GT(p.ys[0], 50);
        EXPECT_GT(p.ys[1], 50);
    }
    EXPECT_EQ(gridLines().size(), k.lines);
    size_t labels = 0;
    // A point label such as 3,2 has a comma and no space, which sets it apart from the status text
    // with its commas and spaces. A corner point belongs to two sides and is labelled for both, so
    // step 1 gives 2 x 5 + 2 x 4 = 18 labels. Step 2 keeps indices 2 and 4 on each side, which
    // gives 8.
    for (const Primitive& p : primitivesOf(canvas, PrimitiveKind::Text)) labels += p.text.find(',') != std::string::npos && p.text.find(' ') == std::string::npos;
    EXPECT_EQ(labels, k.labels);
}

// Block 1: 4 x 3 cells. Outline: 2 x 4 + 2 x 3 segments; every line: 5 x 3 + 4 x 4.
// Ticks at every side point (2 x 5 + 2 x 4); labels where the side index is a
// multiple of the step. OffsetY 90 lifts the north side to y = 50.
INSTANTIATE_TEST_SUITE_P(Modes, GridEditorLines,
                         ::testing::Values(LineCase{"Outline", 1, 0, 50, 14, 0},
                                           LineCase{"EveryLine", 0, 0, 50, 31, 0},
                                           LineCase{"AllNumbers", 1, 1, 50, 32, 18},
                                           LineCase{"EverySecond", 1, 2, 50, 32, 8},
                                           LineCase{"TopBand", 1, 0, 90, 8, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridEditorPicture, PenFollowsNestingAndThickness) {
    planWithBlockOne();
    for (int nested : {0, 1})
        for (int thickness : {1, 2}) {
            BlockTable[1].nested = nested;
            view.LineThickness = thickness;
            draw();
            // The count is asserted first, because the loop over the lines would pass without a
            // check if the list were empty.
            ASSERT_EQ(gridLines().size(), 14u);
            for (const Primitive& p : gridLines()) {
                EXPECT_EQ(p.pen.colour, nested ? Navy : Black);
                EXPECT_EQ(p.pen.width, thickness);
            }
        }
}

TEST_F(GridEditorPicture, LayerAndSlideBlocksWidenTheExtentButAreNotDrawn) {
    for (int which : {0, 1}) {
        SCOPED_TRACE(which ? "slide" : "kind 1");
        // The plan is built anew in each pass, as the end of the pass releases the arrays and
        // empties the block table.
        planWithBlockOne();
        setBlock(2, 8, 10, 2, 4);  // grid points i 7..10: x up to 100 m
        // The first pass marks block 2 by kind and the second by slide, so each property is shown
        // to hide the block without the other.
        BlockTable[2].kind = which == 0 ? 1 : 0;
        BlockTable[2].slide = which;
        // View block 0 stands for all blocks, so block 2 is missing because of its marking and not
        // because another block is viewed.
        view.ViewBlockID = 0;
        draw();
        EXPECT_EQ(gridLines().size(), 14u);
        // The extent is 10..100 m with block 2 counted, so the width decides: 600 / 90 x 0.8 =
        // 5.33. Block 1 alone would give 12.
        EXPECT_NEAR(view.ViewScale, 600.0 / 90.0 * 0.8, 1e-3);
        releaseCaseArrays();
        resetGridEditorState();
    }
}

TEST_F(GridEditorPicture, OnlyTheViewedBlockIsDrawn) {
    planWithBlockOne();
    setBlock(2, 8, 10, 2, 4);
    for (int viewed : {0, 1, 2}) {
        view.ViewBlockID = viewed;
        draw();
        // Block 2 has 3 x 3 cells and so 2 x 3 + 2 x 3 = 12 outline segments; together with the 14
        // of block 1 that makes 26.
        EXPECT_EQ(gridLines().size(), viewed == 0 ? 26u : viewed == 1 ? 14u : 12u) << viewed;
    }
}

// The editor opens on the outlines; while the grid points a pick needs are
// hidden, the picture says which menu item shows them, and says nothing of
// them once they are drawn or no block is.
TEST_F(GridEditorPicture, HiddenGridPointsAreOneMenuItemAwayAndSaidSo) {
    // Looks for the hint as a complete text in the latest picture.
    const auto hinted = [&] {
        for (const Primitive& p : primitivesOf(canvas, PrimitiveKind::Text))
            if (p.text == GridPointsHint) return true;
        return false;
    };
    draw();
    EXPECT_FALSE(hinted()) << "no block, nothing hidden";
    planWithBlockOne();
    EXPECT_EQ(view.OutlineMode, 1) << "the editor opens on the outlines";
    draw();
    EXPECT_TRUE(hinted());
    EXPECT_NE(std::string(GridPointsHint).find("View > View grid cells"), std::string::npos);
    view.OutlineMode = 0;
    draw();
    EXPECT_FALSE(hinted()) << "every grid line drawn";
}

struct ColourCase {
    int mode;
    double z;
    CanvasColour colour;
};

// Inside the scale the colour runs from blue at the minimum to red at the maximum: level 100 of
// 0..255 gives red 100 and blue 155. The modes differ outside it. Below the minimum, mode 0 paints
// red, mode 1 keeps the blue end and mode 2 takes green; above the maximum, mode 1 keeps the red
// end and mode 2 takes pink. The maximum itself still counts as inside.
TEST_F(GridEditorPicture, GeodataColoursInsideAndOutsideTheScale) {
    const ColourCase cases[] = {
        {0, 100.0, {100, 0, 155}}, {0, 0.0, {0, 0, 255}},   {0, -1.0, {255, 0, 0}},
        {1, -1.0, {0, 0, 255}},    {1, 300.0, {255, 0, 0}}, {2, -1.0, {0, 128, 0}},
        {2, 300.0, {255, 128, 255}}, {2, 255.0, {255, 0, 0}},
    };
    view.ShowGeodata = 1;
    // Scale mode 1 keeps the limits set here. In mode 0 drawing would replace them with limits
    // taken from the points.
    GeodataScaleMode = 1;
    GeodataScaleMin = 0;
    GeodataScaleMax = 255;
    for (const ColourCase& k : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << k.mode << " z " << k.z);
        setGeodata({0.0}, {0.0}, {k.z});
        view.GeodataColourMode = k.mode;
        draw();
        ASSERT_EQ(squares().size(), 1u);
        EXPECT_EQ(squares()[0].pen.colour, k.colour);
        // The single point is itself the lower left of the extent, so it lands on the view's
        // offsets: x = 20 and y = 500 - 50.
        expectAt(squares()[0], 20, 450);
    }
    ASSERT_EQ(textsOf(canvas, "Minlevel = 0.000000 m, maxlevel = 255.000000 m").size(), 1u);
    // Kept inside the 600 pixels of the window.
    expectAt(textsOf(canvas, "Minlevel = 0.000000 m, maxlevel = 255.000000 m")[0], 230, 450);
}

TEST_F(GridEditorPicture, ManyGeodataPointsAreThinnedByDensity) {
    std::vector<double> x, y, z;
    // Lays the points out as a lattice of 100 x 250, so no two share a position, with levels that
    // cycle through 0..6.
    for (int k = 0; k < 25000; ++k) {
        x.push_back(k % 100);
        y.push_back(k / 100);
        z.push_back(k % 7);
    }
    setGeodata(x, y, z);
    view.ShowGeodata = 1;
    // At density 0 the expected figures fit a step of one per full 10000 points, at least 1: 25000
    // points give step 2 and 12500 squares, 1000000 give 100, and 9999 give 1.
    const std::pair<int, size_t> cases[] = {{0, 12500}, {1, 25000}, {11, 25000}};
    for (const auto& [density, shown] : cases) {
        view.GeodataDensity = density;
        draw();
        EXPECT_EQ(squares().size(), shown) << density;
    }
    EXPECT_EQ(geodataStep(1000000, 0), 100);
    EXPECT_EQ(geodataStep(1000000, 3), 3);
    EXPECT_EQ(geodataStep(9999, 0), 1);
}

TEST_F(GridEditorPicture, TypedLimitsWithContrastDoNotDrift) {
    setGeodata({0.0, 1.0}, {0.0, 1.0}, {20.0, 60.0});
    view.ShowGeodata = 1;
    view.GeodataContrast = 0.8;
    GeodataScaleMode = 1;
    GeodataScaleMin = 0;
    GeodataScaleMax = 100;
    draw();
    const auto first = squares();
    // The second picture shows whether drawing writes the narrowed limits back. Contrast 0.8
    // narrows 0..100 about its middle to 10..90; if that were stored, the next draw would narrow
    // it again to 18..82 and the colours would shift.
    draw();
    const auto second = squares();
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(first[k].pen.colour, second[k].pen.colour);
    EXPECT_EQ(GeodataScaleMin, 0.0);
    EXPECT_EQ(GeodataScaleMax, 100.0);
    // Limits 10..90 as drawn: 20 m is a eighth of the way up.
    EXPECT_EQ(first[0].pen.colour, (CanvasColour{31, 0, 224}));

    // The automatic scale stores the limits it drew with.
    GeodataScaleMode = 0;
    draw();
    // The points span 20..60 m, so the middle is 40 and the half width 20 x 0.8 = 16, which gives
    // 24..56.
    EXPECT_DOUBLE_EQ(GeodataScaleMin, 24.0);
    EXPECT_DOUBLE_EQ(GeodataScaleMax, 56.0);
}

// Levels as large as 1e300 do not fit an integer colour value, and a level that is not a number
// compares false with any limit. The first kind must still be drawn in each scale and colour mode,
// the second left out.
TEST_F(GridEditorPicture, UnboundedLevelsAreColouredOrSkipped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    setGeodata({0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, 2.0, 3.0}, {nan, 1e300, -1e300, 5.0});
    view.ShowGeodata = 1;
    for (int scaleMode : {0, 1})
        for (int colourMode : {0, 1, 2}) {
            GeodataScaleMode = scaleMode;
            // The limits are set again in each pass because a draw with the automatic scale
            // overwrites them.
            GeodataScaleMin = 0;
            GeodataScaleMax = 10;
            view.GeodataColourMode = colourMode;
            draw();
            EXPECT_EQ(squares().size(), 3u) << "the level that is not a number is skipped";
        }
}

TEST_F(GridEditorPicture, HoverNeedsAPollOverTheEditor) {
    planWithBlockOne();
    view.MoveMode = 1;
    draw();
    EXPECT_EQ(HoverI, 0) << "no poll yet";
    // Grid point (3,2) lies at (20 + 240, 450 - 120) = (260, 330).
    view.HoverPollValid = true;
    view.HoverPollX = 262;
    view.HoverPollY = 327;
    draw();
    EXPECT_EQ(HoverI, 3);
    EXPECT_EQ(HoverJ, 2);
    ASSERT_EQ(textsOf(canvas, "3,2").size(), 1u);
    EXPECT_EQ(textsOf(canvas, "3,2")[0].textColour, Red);
    EXPECT_EQ(textsOf(canvas, "Move point (3,2)").size(), 1u);
    view.HoverPollX = 265;
    draw();
    EXPECT_EQ(HoverI, 0) << "5 px away";
}

// A fixpoint edit: the list before, the picked point, and the list, PickedI and mode text expected
// after one draw. pickedAfter is 0 where the edit uses up the pick and the old index where the
// pick stays.
struct FixCase {
    const char* name;
    int mode;
    std::vector<std::pair<int, int>> before;
    int pickI, pickJ;
    std::vector<std::pair<int, int>> after;
    int pickedAfter;
    const char* text;
};

void PrintTo(const FixCase& c, std::ostream* os) { *os << c.name; }

class GridEditorFixpoints : public GridEditorPicture, public ::testing::WithParamInterface<FixCase> {};

TEST_P(GridEditorFixpoints, PendingEditOfTheMode) {
    const FixCase& k = GetParam();
    planWithBlockOne();
    W6Count = 0;
    // The fixpoint lists start at index 1, so the count is raised before each entry is stored.
    for (const auto& [i, j] : k.before) {
        ++W6Count;
        FixpointI[W6Count] = i;
        FixpointJ[W6Count] = j;
    }
    view.FixpointMode = k.mode;
    PickedI = k.pickI;
    PickedJ = k.pickJ;
    // Drawing carries out the pending edit as well as the picture, and the mode text already shows
    // the new count.
    draw();
    std::vector<std::pair<int, int>> list;
    for (int n = 1; n <= W6Count; ++n) list.emplace_back(FixpointI[n], FixpointJ[n]);
    EXPECT_EQ(list, k.after);
    EXPECT_EQ(PickedI, k.pickedAfter);
    EXPECT_EQ(textsOf(canvas, k.text).size(), 1u) << k.text;
    // One red 6 x 6 circle per fixpoint.
    size_t circles = 0;
    // Colour, pen width and size together pick out the fixpoint circles; the corner circles are
    // black and 8 pixels wide.
    for (const Primitive& p : primitivesOf(canvas, PrimitiveKind::Ellipse))
        if (p.pen.colour == Red && p.pen.width == 2 && p.xs[1] == 6 && p.ys[1] == 6) ++circles;
    EXPECT_EQ(circles, k.after.size());
}

// Mode 3 takes any point of the block but no repeat, mode 1 takes outline points, and mode 2
// deletes. Deleting (1,2) from (1,2), (3,2), (1,2) removes the first match and keeps the later
// one, so the order of the rest stays.
INSTANTIATE_TEST_SUITE_P(
    Modes, GridEditorFixpoints,
    ::testing::Values(
        FixCase{"AllAppendsAndClears", 3, {}, 3, 2, {{3, 2}}, 0, "Add Fixpoints all 1"},
        FixCase{"AllSkipsARepeat", 3, {{1, 1}, {3, 2}}, 3, 2, {{1, 1}, {3, 2}}, 3, "Add Fixpoints all 2"},
        FixCase{"SidesTakesOutlinePoints", 1, {}, 1, 2, {{1, 2}}, 1, "Add Fixpoints side 1"},
        FixCase{"SidesSkipsInterior", 1, {}, 3, 2, {}, 3, "Add Fixpoints side 0"},
        FixCase{"DeleteRemovesTheFirstEqual", 2, {{1, 2}, {3, 2}, {1, 2}}, 1, 2, {{3, 2}, {1, 2}}, 0,
                "Delete Fixpoints 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridEditorPicture, MouseFixpointsStopAtTheEditorLimit) {
    planWithBlockOne();
    W6Count = EditorFixpointLimit;
    // The list is filled with (1,1), so the pick (5,4) is no repeat, and as a corner of the block
    // it is an outline point. Both modes would take it if there were room.
    for (int n = 1; n <= W6Count; ++n) FixpointI[n] = FixpointJ[n] = 1;
    for (int mode : {1, 3}) {
        view.FixpointMode = mode;
        // The pick is set in each pass, since an edit may clear it.
        PickedI = 5;
        PickedJ = 4;
        draw();
        EXPECT_EQ(W6Count, EditorFixpointLimit);
    }
}

TEST_F(GridEditorPicture, ConnectionsCornersAndPickTexts) {
    planWithBlockOne();
    NoBlockConnections = 1;
    // Connections are stored from index 0, unlike blocks and fixpoints, which start at 1.
    BlockConnections[0] = BlockConnectionRecord{3, 7, 2, 2, 1, 2};
    BlockID = 1;
    view.CornerPlaced[1] = view.CornerPlaced[3] = 1;
    PickedI = 3;
    PickedJ = 2;
    CornerMode = 4;
    view.ConnectMode = 1;
    draw();
    bool marker = false;
    // The marker's upper left corner is the pixel of point (3,2) itself: x = 20 + 20 x 12 = 260
    // and y = 450 - 10 x 12 = 330.
    for (const Primitive& p : primitivesOf(canvas, PrimitiveKind::Rectangle))
        if (p.pen.colour == (CanvasColour{0, 200, 0}) && p.xs == std::vector<int>{260, 5} && p.ys == std::vector<int>{330, 5})
            marker = true;
    EXPECT_TRUE(marker) << "green 5 x 5 marker at the moved point";
    std::vector<std::vector<int>> corners;
    for (const Primitive& p : primitivesOf(canvas, PrimitiveKind::Ellipse))
        if (p.pen.colour == Black && p.pen.width == 2) corners.push_back({p.xs[0], p.ys[0], p.xs[1]});
    // Corner 1 at grid point (1,1) = (20,450), corner 3 at (5,4) = (500,90).
    EXPECT_EQ(corners, (std::vector<std::vector<int>>{{16, 446, 8}, {496, 86, 8}}));
    ASSERT_EQ(textsOf(canvas, "Hit point (3,2)").size(), 1u);
    expectAt(textsOf(canvas, "Hit point (3,2)")[0], 250, 50);
    EXPECT_EQ(textsOf(canvas, "Hit point (3,2)")[0].textColour, Red);
    ASSERT_EQ(textsOf(canvas, "Add downsream right corner").size(), 1u);
    expectAt(textsOf(canvas, "Add downsream right corner")[0], 250, 70);
    ASSERT_EQ(textsOf(canvas, "Connect Points Mode: 1").size(), 1u);
    EXPECT_EQ(textsOf(canvas, "Connect Points Mode: 1")[0].textColour, Red);
}
}  // namespace
