// The discharge editor's plan and group edits without a window: the recorded
// drawing of a box grid's outline and group faces, and picks of boundary faces
// into the groups (columns added once, capacity, records read from files).
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/main/discharge_editor_state.h"
#include "gui/main/editor_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
namespace discharge_editor_test {

namespace {
using Prim = RecordingCanvas::Primitive;
using Kind = RecordingCanvas::Kind;

constexpr CanvasColour Blue{0, 0, 255};
constexpr CanvasColour Black{0, 0, 0};
constexpr CanvasColour Green{0, 255, 0};
constexpr CanvasColour Red{255, 0, 0};
constexpr CanvasColour Grey{90, 90, 90};  // stands for the client area's own text colour

// One block of 3 x 12 columns of five cells, 1 m grid: grid lines i = 1..4
// at x = 0..3 and j = 1..13 at y = 0..12; block 1 has istart 2, iend 4,
// jstart 2, jend 13.
class DischargePlan : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        build(shape);
    }
    void build(const BoxGridShape& s) {
        buildBoxGrid(s);
        resetDischargeGroups();
        CurrentDischargeGroup = 1;
        // The whole outline below the top band and inside the window.
        view.ViewZoom = 0.5;
        view.OffsetX = 60;
        view.OffsetY = 60;
    }

    // Draws a 600 x 500 window whose client area starts at origin.
    const std::vector<Prim>& draw(int originX = 0, int originY = 0) {
        canvas.clear();
        view.drawPlan(canvas, 600, 500, originX, originY, Grey);
        return canvas.primitives();
    }
    std::vector<Prim> lines(CanvasColour colour, int width) {
        std::vector<Prim> out;
        for (const Prim& p : canvas.primitives())
            if (p.kind == Kind::Line && !p.pen.isDefault && p.pen.colour == colour && p.pen.width == width)
                out.push_back(p);
        return out;
    }
    const Prim* text(const std::string& s) {
        for (const Prim& p : canvas.primitives())
            if (p.kind == Kind::Text && p.text == s) return &p;
        return nullptr;
    }
    int texts() {
        int n = 0;
        for (const Prim& p : canvas.primitives()) n += p.kind == Kind::Text;
        return n;
    }

public:
    // Outer-window pixel of a world point on the last drawing's view.
    double screenX(double x) const { return view.OffsetX + view.ViewScale * (x - view.WorldMinX); }
    double screenY(double y) const { return view.WindowHeight - view.OffsetY - view.ViewScale * (y - view.WorldMinY); }
    bool pickAt(double x, double y) { return view.pick(screenX(x), screenY(y)); }
    // Mid-points of the faces of block 1 (1 m cells from the origin).
    bool pickWest(int j) { return pickAt(Xgrid[1][j], Ygrid[1][j] - 0.5); }
    bool pickSouth(int i) { return pickAt(Xgrid[i][1] - 0.5, Ygrid[i][1]); }
    bool pickNorth(int i) { return pickAt(Xgrid[i][13] - 0.5, Ygrid[i][13]); }

protected:
    // Faces of column (i, j) on one side, from the bed up.
    std::vector<int> columnFaces(int i, int j, const int* side) const {
        std::vector<int> out;
        for (int c = static_cast<int>(zval[i][j][0]); c > 0; c = Ccellt[c]) out.push_back(side[c]);
        return out;
    }
    std::vector<int> listed(int g) const {
        const DischargeGroup& d = DischargeGroups[g];
        return std::vector<int>(d.surflist, d.surflist + d.surfno);
    }

    BoxGridShape shape = [] {
        BoxGridShape s;
        s.nx1 = 3;
        s.ny = 12;
        s.nz = 5;
        return s;
    }();
    DischargeEditorState view;
    RecordingCanvas canvas;
};

TEST_F(DischargePlan, OutlineTicksAndLabels) {
    for (int numbers : {1, 0}) {
        SCOPED_TRACE(numbers);
        view.ShowNumbers = numbers;
        draw();
        // Segments and ticks: 12 + 12 + 3 + 3 side points; on j = 10 of the
        // west and east sides the tick is red.
        const std::vector<Prim> red = lines(Red, 2), black = lines(Black, 1);
        ASSERT_EQ(red.size(), 2u);
        EXPECT_EQ(black.size(), 2u * 30 - 2);
        // The west tick at j = 10 runs from the side point one grid line east.
        const int x1 = static_cast<int>(screenX(0)), x2 = static_cast<int>(screenX(1));
        const int y = static_cast<int>(screenY(9));
        EXPECT_EQ(red[0].xs, (std::vector<int>{x1, x2}));
        EXPECT_EQ(red[0].ys, (std::vector<int>{y, y}));
        EXPECT_EQ(red[1].xs, (std::vector<int>{static_cast<int>(screenX(3)), static_cast<int>(screenX(2))}));
        if (numbers) {
            const Prim* west = text("1,10");
            const Prim* east = text("4,10");
            ASSERT_TRUE(west && east);
            EXPECT_EQ(west->xs[0], x1);
            EXPECT_EQ(west->ys[0], y);
            EXPECT_EQ(west->textColour, Blue);
            EXPECT_EQ(texts(), 4) << "two labels, the client area's title and the group line";
        } else {
            EXPECT_EQ(texts(), 2);
        }
        const Prim* title = text("Discharge Editor");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->textColour, Grey);
    }
}

TEST_F(DischargePlan, ClearIsUnshiftedPlanItemsAreShiftedTextsStandInTheClientArea) {
    view.AddMode = AddOneColumn;
    view.HitI = 1, view.HitJ = 10;
    const std::vector<Prim>& prims = draw(0, 30);
    ASSERT_FALSE(prims.empty());
    EXPECT_EQ(prims[0].kind, Kind::Rectangle);
    EXPECT_TRUE(prims[0].pen.isDefault);
    EXPECT_EQ(prims[0].xs, (std::vector<int>{0, 600}));
    EXPECT_EQ(prims[0].ys, (std::vector<int>{0, 500}));
    const struct {
        const char* text;
        int x, y;
        CanvasColour colour;
    } cases[] = {
        {"Discharge Editor", 50, 50, Grey},
        // The editor's texts one under the other in the client area.
        {"Add Discharges", 50, 72, Red},  // after the hit label: its red
        {"Hit point (1,10)", 50, 94, Black},
        {"Hit (1,10)", static_cast<int>(screenX(0)), static_cast<int>(screenY(9)) - 30, Red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Prim* p = text(c.text);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->xs[0], c.x);
        EXPECT_EQ(p->ys[0], c.y);
        EXPECT_EQ(p->textColour, c.colour);
    }
    // Every outline line moved up with the client area.
    view.HitI = 0;
    draw(0, 0);
    const std::vector<Prim> unshifted = lines(Red, 2);
    draw(0, 30);
    const std::vector<Prim> shifted = lines(Red, 2);
    ASSERT_EQ(shifted.size(), unshifted.size());
    EXPECT_EQ(shifted[0].ys[0], unshifted[0].ys[0] - 30);
}

TEST_F(DischargePlan, AddDischargesOnlyInModeOne) {
    for (int mode : {0, 1, 10, 100}) {
        view.AddMode = mode;
        draw();
        EXPECT_EQ(text("Add Discharges") != nullptr, mode == 1) << mode;
    }
}

TEST_F(DischargePlan, GroupFacesInflowBlueOthersGreen) {
    // Group g holds one face (the west face of the bed cell in row g) or none.
    const int faces[10] = {0, 1, 0, 1, 1, 0, 1, 1, 0, 1};
    for (int g = 1; g <= 9; ++g) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = g % 2;
        d.surfno = faces[g];
        d.surflist[0] = Csurfw[static_cast<int>(zval[2][g + 1][0])];
    }
    draw();
    std::vector<Prim> blue = lines(Blue, 2), green = lines(Green, 2);
    int wantBlue = 0, wantGreen = 0;
    for (int g = 1; g <= 9; ++g) (g % 2 ? wantBlue : wantGreen) += faces[g];
    ASSERT_EQ(static_cast<int>(blue.size()), wantBlue);
    ASSERT_EQ(static_cast<int>(green.size()), wantGreen);
    // Each drawn face is the vertical line on x = 0 across its row.
    for (const std::vector<Prim>* group : {&blue, &green})
        for (const Prim& p : *group) {
            EXPECT_EQ(p.xs[0], static_cast<int>(screenX(0)));
            EXPECT_EQ(p.xs[1], p.xs[0]);
            EXPECT_NE(p.ys[0], p.ys[1]);
        }
}

TEST_F(DischargePlan, ListedEntriesNamingNoFaceOrPointAreSkipped) {
    const int good = Csurfw[static_cast<int>(zval[2][5][0])];
    const int bad = Csurfw[static_cast<int>(zval[2][6][0])];
    DischargeGroup& d = DischargeGroups[1];
    std::fill(d.surflist, d.surflist + MaxGroupFaces, 0);
    const int entries[] = {0, -3, NoSurfaces + 1, good, bad};
    for (int e = 0; e < 5; ++e) d.surflist[e] = entries[e];
    Fpoint3[bad] = NoPoints + 7;
    for (int count : {5, MaxGroupFaces + 1, 2000000000, -4}) {
        SCOPED_TRACE(count);
        d.surfno = count;
        draw();
        EXPECT_EQ(lines(Blue, 2).size(), count > 0 ? 1u : 0u);
    }
}

TEST_F(DischargePlan, TopBandHidesLinesWithAnEndAtFiftyOrAbove) {
    // A face of group 1 whose two corner points are placed at chosen rows.
    const int f = Csurfw[static_cast<int>(zval[2][5][0])];
    DischargeGroups[1].surfno = 1;
    DischargeGroups[1].surflist[0] = f;
    draw();
    auto worldY = [&](double pixel) { return view.WorldMinY + (view.WindowHeight - view.OffsetY - pixel) / view.ViewScale; };
    const struct {
        double y1, y3;
        bool drawn;
    } cases[] = {{51.5, 51.5, true}, {50.5, 51.5, false}, {51.5, 50.5, false}, {300.5, 60.5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y1);
        SCOPED_TRACE(c.y3);
        Py[Fpoint1[f]] = worldY(c.y1);
        Py[Fpoint3[f]] = worldY(c.y3);
        draw();
        const std::vector<Prim> blue = lines(Blue, 2);
        ASSERT_EQ(blue.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(blue[0].ys, (std::vector<int>{int(c.y1), int(c.y3)}));
        }
    }
}

TEST_F(DischargePlan, WestPickAddsTheColumnsOfTheMode) {
    const struct {
        int mode, j;
        int first, last;  // columns added, 0 0 for none
    } cases[] = {
        {0, 5, 0, 0}, {1, 5, 5, 5}, {10, 2, 2, 11}, {10, 10, 10, 13}, {100, 7, 2, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.j);
        resetDischargeGroups();
        view.AddMode = c.mode;
        view.HitI = 0;
        draw();
        EXPECT_TRUE(pickWest(c.j)) << "a hit redraws, whatever the mode";
        const DischargeGroup& d = DischargeGroups[1];
        const int columns = c.first ? c.last - c.first + 1 : 0;
        ASSERT_EQ(d.nosides, columns);
        ASSERT_EQ(d.surfno, 5 * columns);
        EXPECT_EQ(view.HitI, c.mode ? 1 : 0);
        for (int k = 0; k < columns; ++k) {
            const int j = c.first + k;
            EXPECT_DOUBLE_EQ(d.sidex[k], 0.0);
            EXPECT_DOUBLE_EQ(d.sidey[k], j - 1.5);
            EXPECT_EQ(d.sidepointbed[k], pointbed[2][j]);
            const std::vector<int> want = columnFaces(2, j, Csurfw);
            for (int level = 1; level <= 5; ++level) {
                EXPECT_EQ(d.surflist[5 * k + level - 1], want[level - 1]);
                EXPECT_EQ(d.surflevel[5 * k + level - 1], level);
            }
        }
        EXPECT_EQ(d.sidebedcell[0], 0) << "the count-prefixed list is not the editor's";
    }
}

TEST_F(DischargePlan, SouthAndNorthPicksAddOneColumnInEveryMode) {
    for (int mode : {0, 1, 10, 100})
        for (int north : {0, 1}) {
            SCOPED_TRACE(mode);
            SCOPED_TRACE(north);
            resetDischargeGroups();
            view.AddMode = mode;
            view.HitI = 0;
            draw();
            EXPECT_TRUE(north ? pickNorth(3) : pickSouth(3));
            // The hit is shown in every mode, also when nothing is added.
            EXPECT_EQ(view.HitI, 3);
            EXPECT_EQ(view.HitJ, north ? 13 : 1);
            const DischargeGroup& d = DischargeGroups[1];
            EXPECT_EQ(d.nosides, mode ? 1 : 0);
            EXPECT_EQ(listed(1), mode ? columnFaces(3, north ? 13 : 2, north ? Csurfn : Csurfs) : std::vector<int>());
        }
}

TEST_F(DischargePlan, PickOffEveryFaceAddsNothing) {
    view.AddMode = AddOneColumn;
    draw();
    EXPECT_FALSE(pickAt(1.5, 6.5)) << "inside the block";
    EXPECT_FALSE(pickAt(0.0, 6.0)) << "on a grid point between two faces";
    EXPECT_EQ(DischargeGroups[1].nosides, 0);
}

TEST_F(DischargePlan, AHeldButtonAddsEachColumnOnce) {
    // A dry column keeps its side point but has no faces.
    zval[2][8][0] = 0;
    const struct {
        const char* name;
        int mode;
        bool (DischargePlan::*pick)(int);
        int at, sides, faces;
    } cases[] = {
        {"south", 1, &DischargePlan::pickSouth, 3, 1, 5},
        {"west one", 1, &DischargePlan::pickWest, 4, 1, 5},
        {"west ten", 10, &DischargePlan::pickWest, 2, 10, 45},
        {"west side", 100, &DischargePlan::pickWest, 12, 12, 55},
        {"dry column", 1, &DischargePlan::pickWest, 8, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetDischargeGroups();
        view.AddMode = c.mode;
        draw();
        for (int poll = 0; poll < 50; ++poll) ASSERT_TRUE((this->*c.pick)(c.at));
        EXPECT_EQ(DischargeGroups[1].nosides, c.sides);
        EXPECT_EQ(DischargeGroups[1].surfno, c.faces);
    }
}

TEST_F(DischargePlan, TenColumnsOverlappingListedOnesAddOnlyTheNewFaces) {
    view.AddMode = AddOneColumn;
    draw();
    pickWest(4);
    view.AddMode = AddTenColumns;
    pickWest(2);
    const DischargeGroup& d = DischargeGroups[1];
    EXPECT_EQ(d.nosides, 10);
    EXPECT_EQ(d.surfno, 50);
    std::vector<int> want;
    for (int j : {4, 2, 3, 5, 6, 7, 8, 9, 10, 11})
        for (int f : columnFaces(2, j, Csurfw)) want.push_back(f);
    EXPECT_EQ(listed(1), want);
}

TEST_F(DischargePlan, RemoveAllEmptiesTheListsOnly) {
    DischargeGroup& d = DischargeGroups[4];
    d.discharge = 25000;
    d.inflow = 0;
    d.zerogradient = 1;
    d.lastlevel = 2;
    CurrentDischargeGroup = 4;
    view.AddMode = AddOneColumn;
    draw();
    pickWest(6);
    pickSouth(2);
    ASSERT_EQ(d.nosides, 2);
    view.removeAllInGroup(4);
    EXPECT_EQ(d.nosides, 0);
    EXPECT_EQ(d.surfno, 0);
    EXPECT_EQ(d.discharge, 25000);
    EXPECT_EQ(d.inflow, 0);
    EXPECT_EQ(d.zerogradient, 1);
    EXPECT_EQ(d.lastlevel, 2);
    // The same column again starts the lists at their first entry.
    pickSouth(2);
    EXPECT_EQ(d.nosides, 1);
    EXPECT_DOUBLE_EQ(d.sidex[0], 0.5);
    EXPECT_EQ(listed(4), columnFaces(2, 2, Csurfs));
}

TEST_F(DischargePlan, AFullGroupRefusesTheWholeColumn) {
    const struct {
        int surfno, nosides;
        bool added;
    } cases[] = {
        {MaxGroupFaces - 5, 0, true},
        {MaxGroupFaces - 4, 0, false},
        {0, MaxGroupSidePoints - 1, true},
        {0, MaxGroupSidePoints, false},
    };
    CurrentDischargeGroup = 3;
    view.AddMode = AddOneColumn;
    draw();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.surfno);
        SCOPED_TRACE(c.nosides);
        DischargeGroup& d = DischargeGroups[3];
        std::fill(d.surflist, d.surflist + MaxGroupFaces, 0);
        std::fill(d.sidex, d.sidex + MaxGroupSidePoints, 0.0);
        std::fill(d.sidey, d.sidey + MaxGroupSidePoints, 0.0);
        d.surfno = c.surfno;
        d.nosides = c.nosides;
        StatusText.set("");
        pickWest(5);
        EXPECT_EQ(d.surfno, c.surfno + (c.added ? 5 : 0));
        EXPECT_EQ(d.nosides, c.nosides + (c.added ? 1 : 0));
        EXPECT_EQ(StatusText.get(), c.added ? "" : "Discharge group 3 is full ");
    }
}

TEST_F(DischargePlan, ListsRewrittenBehindTheEditorAreReadAfresh) {
    view.AddMode = AddOneColumn;
    draw();
    pickWest(3);
    // A renumbering elsewhere leaves the counts but lists column 4 instead.
    DischargeGroup& d = DischargeGroups[1];
    const std::vector<int> four = columnFaces(2, 4, Csurfw);
    for (int e = 0; e < 5; ++e) d.surflist[e] = four[e];
    d.sidey[0] = 2.5;
    pickWest(4);
    EXPECT_EQ(d.nosides, 1) << "column 4 is listed now";
    pickWest(3);
    EXPECT_EQ(d.nosides, 2) << "column 3 is not listed any more";
    EXPECT_EQ(d.surfno, 10);
}

TEST_F(DischargePlan, WithoutBlocksNothingIsPicked) {
    view.AddMode = AddOneColumn;
    draw();
    const double x = screenX(0), y = screenY(4.5);
    NoBlocks = 0;
    EXPECT_FALSE(view.pick(x, y));
    EXPECT_EQ(DischargeGroups[1].nosides, 0);
    draw();
    EXPECT_EQ(lines(Black, 1).size(), 0u);
    EXPECT_NE(text("Discharge Editor"), nullptr);
}

TEST_F(DischargePlan, ZoomAboutTheCentre) {
    view.ViewZoom = 1.0;
    view.OffsetX = 0;
    view.OffsetY = 0;
    draw();
    // The world point at the window's centre keeps its place.
    const double wx = view.WorldMinX + 300 / view.ViewScale, wy = view.WorldMinY + 250 / view.ViewScale;
    view.enlarge();
    draw();
    EXPECT_NEAR(screenX(wx), 300, 0.01);
    EXPECT_NEAR(screenY(wy), 250, 0.01);
    view.shrink();
    EXPECT_DOUBLE_EQ(view.ViewZoom, 0.96);
}

// Two blocks whose west sides lie 2 cm apart: one pick hits both.
class DischargeTwoBlocks : public DischargePlan {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        BoxGridShape s = shape;
        s.nx1 = 2;
        s.nx2 = 2;
        build(s);
        const BlockRecord& b = BlockTable[2];
        for (int i = b.istart - 1; i <= b.iend; ++i)
            for (int j = b.jstart - 1; j <= b.jend; ++j) Xgrid[i][j] -= 2.0 - 0.02;
    }
};

TEST_F(DischargeTwoBlocks, OnePickAddsToBothBlocks) {
    view.AddMode = AddOneColumn;
    draw();
    EXPECT_TRUE(pickWest(6));
    const DischargeGroup& d = DischargeGroups[1];
    ASSERT_EQ(d.nosides, 2);
    std::vector<int> want = columnFaces(2, 6, Csurfw);
    const int i2 = BlockTable[2].istart;
    for (int f : columnFaces(i2, 6, Csurfw)) want.push_back(f);
    EXPECT_EQ(listed(1), want);
    EXPECT_EQ(d.sidepointbed[1], pointbed[i2][6]);
}
// The editor names the current group and its discharge beside its title, and
// in red the groups whose fixed inflow and outflow differ, which a run with a
// fixed surface would stop on; a missed pick shows in that place until it is
// cleared.
TEST_F(DischargePlan, TheTitleLineNamesTheGroupAndTheBalanceNamesTheGroupsThatDiffer) {
    auto group = [](int g, double m3s, int inflow, int zeroGradient, int faces) {
        DischargeGroup& d = DischargeGroups[g];
        d.discharge = 1000 * m3s;
        d.inflow = inflow;
        d.zerogradient = zeroGradient;
        d.surfno = faces;
    };
    group(1, 10, 1, 0, 4);
    group(2, 5, 0, 0, 3);
    CurrentDischargeGroup = 2;
    draw();
    const Prim* title = text("Group 2: 5 m3/s outflow, 3 faces");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->ys[0], 50);
    const Prim* balance = text("Inflow 10 m3/s (group 1) differs from outflow 5 m3/s (group 2)");
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->ys[0], 116);
    EXPECT_EQ(balance->textColour, Red);

    view.PickMissed = true;
    draw();
    EXPECT_EQ(text("Inflow 10 m3/s (group 1) differs from outflow 5 m3/s (group 2)"), nullptr);
    EXPECT_NE(text(PickMissText), nullptr);
    view.PickMissed = false;

    const struct {
        const char* name;
        double out3;
        int zeroGradient3;
        const char* balance;
    } cases[] = {
        {"two outflow groups that balance", 5, 0, ""},
        {"two outflow groups short of the inflow", 2, 0, "Inflow 10 m3/s (group 1) differs from outflow 7 m3/s (groups 2, 3)"},
        {"a zero-gradient outflow takes the rest", 0, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        group(3, c.out3, 0, c.zeroGradient3, 2);
        EXPECT_EQ(dischargeImbalanceText(), c.balance);
    }
    group(3, 0, 0, 0, 0);
    group(2, 10, 0, 0, 3);
    EXPECT_EQ(dischargeImbalanceText(), "") << "balanced";
    group(5, 0.5, 0, 1, 0);
    CurrentDischargeGroup = 5;
    EXPECT_EQ(currentGroupText(), "Group 5: 0.5 m3/s outflow, zero gradient, no faces");
    CurrentDischargeGroup = 1;
    EXPECT_EQ(currentGroupText(), "Group 1: 10 m3/s inflow, 4 faces");
}

}  // namespace

namespace {
// A pick within MinPickPixels of a face's middle hits that face, the nearest
// of several; a miss adds nothing and leaves the editor's text.
TEST_F(DischargePlan, PickToleranceIsFourPixelsAndTheNearestFaceWins) {
    view.AddMode = AddOneColumn;
    draw();
    const double px = 1.0 / view.ViewScale;  // one pixel in metres
    ASSERT_GT(0.05 * std::sqrt(2.0), 0.0);
    ASSERT_LT(0.05 * std::sqrt(2.0) / px, 3.0) << "the cell-based tolerance alone is under three pixels here";
    const struct {
        const char* name;
        double x, y;
        int sides;  // columns added
        int j;      // the column, 0 for none
    } cases[] = {
        {"3.5 px off the middle of west face 5", 0 - 3.5 * px, 3.5, 1, 5},
        {"5 px off", 0 - 5 * px, 3.5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetDischargeGroups();
        view.PickMissed = false;
        draw();
        EXPECT_EQ(pickAt(c.x, c.y), c.sides > 0);
        const DischargeGroup& d = DischargeGroups[1];
        ASSERT_EQ(d.nosides, c.sides);
        if (c.j) {
            EXPECT_DOUBLE_EQ(d.sidey[0], c.j - 1.5);
        }
        EXPECT_EQ(view.PickMissed, c.sides == 0);
        draw();
        EXPECT_EQ(text(PickMissText) != nullptr, c.sides == 0);
    }
    // Zoomed out until the corner's west and south faces both lie within
    // reach of a point near the corner: only the nearer one, the west face
    // of column 2, is added.
    resetDischargeGroups();
    view.ViewZoom = 0.12;
    draw();
    ASSERT_LT(view.ViewScale, 6.0);
    EXPECT_TRUE(pickAt(0.1, 0.4));
    const DischargeGroup& d = DischargeGroups[1];
    ASSERT_EQ(d.nosides, 1);
    EXPECT_DOUBLE_EQ(d.sidex[0], 0.0);
    EXPECT_DOUBLE_EQ(d.sidey[0], 0.5);
}
}  // namespace

}  // namespace discharge_editor_test

}  // namespace
