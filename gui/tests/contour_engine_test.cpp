// Contour engine without a display: node values of the variables, the data
// range and levels, the traced lines, the legend and the scale bar, on box
// grids with fields written by hand.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_snmiq.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/views/contour_range.h"
#include "gui/views/contour_tracer.h"
#include "gui/views/contour_variables.h"
#include "gui/views/section_view.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Prim = RecordingCanvas::Primitive;
using Kind = RecordingCanvas::Kind;

// Written to the nodes before an evaluation; a node that still holds it afterwards was not
// touched.
constexpr double Sentinel = -777.0;

// Fixture for tests that work through the program's global arrays. The order matters: shape and
// the F values that decide which arrays exist come first, then build(), then fields written by
// hand, then evaluateVariable for the node values, then the levels, and last traced().
class ContourEngine : public CaseFolderTest {
protected:
    // Read by build(), so a change made after it does not reach the grid, although boxCell would
    // already count with the new numbers.
    BoxGridShape shape;

    void build() {
        buildBoxGrid(shape);
        // An ASSERT leaves only the function it stands in. This one keeps fillNodes from running
        // on a grid that failed to build; the calling test itself goes on.
        ASSERT_FALSE(HasFatalFailure());
        fillNodes(Sentinel);
    }
    // Every NodeValues element, the ghost rows included.
    void fillNodes(double v) {
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) NodeValues[i][j] = v;
    }
    // Calls f for each node of block b. Nodes lie on the cell borders, so there is one more line
    // of them than of cells in each direction: cells 2 to 4 have the nodes 1 to 4.
    template <class F>
    void forNodes(int b, F f) {
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) f(i, j);
    }
    // Bed level of every node of every block from its plan position.
    void setBed(const std::function<double(double, double)>& v) {
        for (int b = 1; b <= NoBlocks; ++b) forNodes(b, [&](int i, int j) { zval[i][j][1] = v(Xgrid[i][j], Ygrid[i][j]); });
    }
    // Screen transform of s pixels per metre with the plan origin at the
    // bottom-left corner of a 400-pixel-high window.
    ContourTransform transform(double s = 10) const {
        // With the default 10 pixels per metre the plan point (2.4, 3) lands on pixel (24, 370): x
        // grows to the right, and y is subtracted from 400.
        ContourTransform t;
        t.scale = s;
        t.height = 400;
        return t;
    }
    // A fresh canvas for each call, so the result holds the lines of this tracing alone. The lines
    // come from the node values and levels as they stand at the moment.
    std::vector<Prim> traced(int choice = 1, double s = 10) {
        RecordingCanvas canvas;
        traceContours(canvas, choice, transform(s), colouredLevelPens(1));
        return canvas.primitives();
    }
    // With all seven levels equal, each line is drawn seven times, which is why tests using this
    // expect multiples of seven.
    void setLevels(double v) {
        for (int k = 0; k < ContourLevelCount; ++k) ContourLevels[k] = v;
    }
};

// --- node values ---

TEST_F(ContourEngine, NodeLettersFollowTheGridLevelsWhateverP8Holds) {
    // Has to be set before build(): the number of layers is settled there, and layer 6, read by
    // 'M', exists only with the eight of them.
    Fint(236) = 1;  // the slide layers of Surfaces
    build();
    ASSERT_EQ(NoSurfaceLayers, 8);
    forNodes(1, [](int i, int j) {
        zval[i][j][1] = 0.1 * i + 0.01 * j;
        zval[i][j][nk] = 5 + 0.2 * i - 0.03 * j;
        Surfaces[1][i][j] = 0.7 * i - j;
        Surfaces[3][i][j] = -2 + 0.05 * j;
        Surfaces[6][i][j] = i * j;
    });
    const struct {
        char letter;
        std::function<double(int, int)> expected;
    } cases[] = {
        {'z', [](int i, int j) { return zval[i][j][1]; }},
        {'v', [](int i, int j) { return zval[i][j][nk]; }},
        {'y', [](int i, int j) { return zval[i][j][nk] - zval[i][j][1]; }},
        {'s', [](int i, int j) { return Surfaces[1][i][j]; }},
        {'t', [](int i, int j) { return zval[i][j][1] - Surfaces[3][i][j]; }},
        {'M', [](int i, int j) { return Surfaces[6][i][j]; }},
    };
    // P 8 keeps old node values for the cell letters, but these letters read node arrays directly
    // and must give the same result with it on or off.
    for (int p8 : {0, 1})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(1, c.letter) + " P 8 " + std::to_string(p8));
            Pint(8) = p8;
            // Wiped for each case, or a letter that wrote nothing could pass on the values of the
            // case before.
            fillNodes(Sentinel);
            ASSERT_TRUE(evaluateVariable(1, c.letter, 0, contourMapDescent));
            forNodes(1, [&](int i, int j) { EXPECT_DOUBLE_EQ(NodeValues[i][j], c.expected(i, j)) << i << "," << j; });
            // Nothing outside the block's nodes.
            EXPECT_EQ(NodeValues[BlockTable[1].iend + 1][2], Sentinel);
            EXPECT_EQ(NodeValues[2][BlockTable[1].jend + 1], Sentinel);
        }
}

// A node takes the mean of the four cells around it. On this even grid that mean falls exactly on
// the node, so a linear field is reproduced; at an outer border, where only the inner cells exist,
// it is not.
TEST_F(ContourEngine, CellLettersAreExactForALinearFieldAndBordersUseTheirNeighbours) {
    shape.nx1 = 3;
    shape.nx2 = 3;
    build();
    auto field = [](double x, double y) { return 1 + 0.5 * x + 0.25 * y; };
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = field(Cxcenter[c], Cycenter[c]);
    DisplayLevel = nk;
    for (int b : {1, 2}) {
        SCOPED_TRACE(b);
        fillNodes(Sentinel);
        ASSERT_TRUE(evaluateVariable(b, 'u', 0, contourMapDescent));
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart; j < r.jend; ++j) {
                const double exact = field(Xgrid[i][j], Ygrid[i][j]);
                if (i == r.istart - 1 && b == 1) {
                    // No block to the west: the mean of the two inner cells.
                    const int ce = boxCell(shape, 0, j - 2, shape.nz - 1), de = boxCell(shape, 0, j - 1, shape.nz - 1);
                    EXPECT_NEAR(NodeValues[i][j], (Cxvel[ce] + Cxvel[de]) / 2, 1e-9) << i << "," << j;
                    // The mean of two inner cells belongs half a cell, 0.5 m, inside the border.
                    // With 0.5 per metre along x the node is off by 0.25, well above the 0.1 asked
                    // for.
                    EXPECT_GT(std::fabs(NodeValues[i][j] - exact), 0.1);
                } else if (i == r.iend && b == 2) {
                    EXPECT_GT(std::fabs(NodeValues[i][j] - exact), 0.1);
                } else {
                    // Block 2's west nodes take their western cells across the join.
                    EXPECT_NEAR(NodeValues[i][j], exact, 1e-12) << i << "," << j;
                }
            }
    }
}

// Level 1 and level 2 both show the bed cell, and from there level n shows cell n - 1 from the
// bed. A column with fewer cells gives its topmost one.
TEST_F(ContourEngine, DisplayedLevelPicksTheCornerCellsOfEveryColumn) {
    shape.nz = 3;
    build();
    // k = the cell's level from the bed (1..3); the column (ix 1, iy 1) keeps its bed cell only.
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 1 + (c - 1) % shape.nz;
    const int shortBottom = boxCell(shape, 1, 1, 0);
    // Without its link upwards the bed cell is the top of its column, though the cells above keep
    // their values 2 and 3, which must not show up.
    Ccellt[shortBottom] = 0;
    const int shortI = 3, shortJ = 3;  // its structured column
    const struct {
        int level;
        double interior;  // nodes away from the short column
        double atShort;   // the short column's corners
    } cases[] = {{4, 3, 1}, {3, 2, 1}, {2, 1, 1}, {1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        DisplayLevel = c.level;
        ASSERT_TRUE(evaluateVariable(1, 'k', 0, contourMapDescent));
        // Node (4, 2): the corner of four full columns.
        EXPECT_NEAR(NodeValues[4][2], c.interior, 1e-9);
        // Node (shortI, shortJ) has the short column as its south-west
        // cell; the others at the same level.
        const double w = 1.0 / 4;
        // At level 4 three corners give 3 and the short column gives 1, so the node holds 0.75 * 3
        // + 0.25 * 1 = 2.5; at level 3 it is 1.75.
        EXPECT_NEAR(NodeValues[shortI][shortJ], w * c.atShort + 3 * w * c.interior, 1e-9);
    }
}

TEST_F(ContourEngine, LevelOneLettersForceTheBedLevelUnlessP8KeepsTheNodes) {
    Fint(385) = 1;  // cohesion arrays
    build();
    for (char letter : {'F', 'h', 'r', 'm', 'b', 'j', 'f'}) {
        SCOPED_TRACE(letter);
        // Set back to the top for each letter, because the letter before has moved it to 1.
        DisplayLevel = nk;
        ASSERT_TRUE(evaluateVariable(1, letter, 0, contourMapDescent));
        EXPECT_EQ(DisplayLevel, 1);
        // The forced level is a lasting side effect: 'u' has no level of its own and is shown at
        // the bed until something sets DisplayLevel again.
        ASSERT_TRUE(evaluateVariable(1, 'u', 0, contourMapDescent));
        EXPECT_EQ(DisplayLevel, 1);
    }
    // With P 8 the cell letters keep the last node values; node letters are evaluated.
    Pint(8) = 1;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 3;
    fillNodes(Sentinel);
    DisplayLevel = nk;
    // True here means that the variable can be shown, not that it was computed: the nodes keep the
    // sentinel, and 'F' does not move DisplayLevel either.
    EXPECT_TRUE(evaluateVariable(1, 'u', 0, contourMapDescent));
    EXPECT_TRUE(evaluateVariable(1, 'F', 0, contourMapDescent));
    EXPECT_EQ(NodeValues[3][3], Sentinel);
    EXPECT_EQ(DisplayLevel, nk);
    EXPECT_TRUE(evaluateVariable(1, 'z', 0, contourMapDescent));
    EXPECT_EQ(NodeValues[3][3], zval[3][3][1]);
}

// Each case fills whole cell arrays with a simple flow whose result can be worked out by hand.
// Fields of earlier cases stay in place, so a new case must set everything its letter reads.
TEST_F(ContourEngine, HydraulicLettersMatchTheirPhysics) {
    shape.nz = 4;
    shape.dz = 0.5;  // water depth 2 m
    build();
    const double depth = shape.nz * shape.dz;
    const struct {
        const char* name;
        char letter;
        std::function<void()> set;
        double expected;
    } cases[] = {
        {"Froude number of a uniform flow", 'F', [] { for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.5; },
         1.5 / std::sqrt(9.81 * depth)},
        {"bed shear stress from the bed cell's k", 'm',
         [this] { for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.01 * (1 + (c - 1) % shape.nz); }, 300 * 0.01},
        {"roughness over depth", 'h', [] { for (int b = 1; b <= NoBedCells; ++b) Broughness[b] = 0.1; }, 0.1 / depth},
        {"bed and surface velocities at right angles", 'C',
         [this] {
             for (int c = 1; c <= NoCells; ++c) {
                 const bool bed = (c - 1) % shape.nz == 0;
                 Cxvel[c] = bed ? 1 : 0;
                 Cyvel[c] = bed ? 0 : 1;
             }
         },
         57.29746936176985 * M_PI / 2},
        {"straight channel", 'C',
         [] {
             for (int c = 1; c <= NoCells; ++c) {
                 Cxvel[c] = 0.8;
                 Cyvel[c] = 0;
             }
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        // The F, m and h cases leave DisplayLevel at 1, so it has to be raised again before the
        // next one.
        DisplayLevel = nk;
        ASSERT_TRUE(evaluateVariable(1, c.letter, 0, contourMapDescent));
        // Interior nodes (all four corners are cells of the block).
        for (int i = BlockTable[1].istart; i < BlockTable[1].iend; ++i)
            for (int j = BlockTable[1].jstart; j < BlockTable[1].jend; ++j)
                EXPECT_NEAR(NodeValues[i][j], c.expected, 1e-5) << i << "," << j;
    }
}

TEST_F(ContourEngine, OutOfRangeLayerAndSizeAreClampedToTheStoredOnes) {
    nfractions = 3;
    // Needed for 'c' below, which is refused in a case without a grain size or fall velocity.
    Diameter[1] = 0.002;  // S 1: a case with sediment
    Fint(385) = 1;
    build();
    ASSERT_EQ(Fint(134), 2);
    for (int b = 0; b <= NoBedCells; ++b) {
        // Only bed layer 2 and size 3 are filled here, the last ones this case stores, so the
        // expected numbers show that layer 7 was read as 2 and size 9 as 3.
        BSedDistrib[2][3][b] = 0.25;
        Bcohesion[2][b] = 7;
    }
    for (int c = 0; c <= NoCells; ++c) Cconc[3][c] = 0.004;
    DisplayLayer = 7;
    DisplaySize = 9;
    const struct {
        char letter;
        double expected;
    } cases[] = {{'f', 0.25}, {'j', 7}, {'c', 0.004}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        ASSERT_TRUE(evaluateVariable(1, c.letter, 0, contourMapDescent));
        EXPECT_NEAR(NodeValues[3][3], c.expected, 1e-12);
    }
    // The limit applies to the reading alone. The user's choice is kept as it was, even where it
    // is too large for this case.
    EXPECT_EQ(DisplayLayer.load(), 7);
    EXPECT_EQ(DisplaySize.load(), 9);
}

// A flow-only case has no concentrations to show (the array is there, all
// zero): the views offer them only where an S data set gave a grain size or
// fall velocity.
TEST_F(ContourEngine, ConcentrationsAreOfferedOnlyInACaseWithSediment) {
    build();
    ASSERT_NE(Cconc, nullptr);
    const struct {
        const char* name;
        int fractions;
        double diameter, fall;  // of the S data set of the last fraction
        bool offered;
    } cases[] = {
        {"flow only", 1, 0, 0, false},
        {"a grain size", 1, 0.0002, 0, true},
        {"a fall velocity only", 1, 0, 0.013, true},
        {"the third of three", 3, 0.0001, 0.005, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, as a value left by the one before would count as sediment.
        std::fill(std::begin(Diameter), std::end(Diameter), 0.0);
        std::fill(std::begin(FallVelocity), std::end(FallVelocity), 0.0);
        nfractions = c.fractions;
        // Only the last fraction gets values. With three fractions the first two stay at 0, so the
        // check has to look at all of them and not stop at the first.
        Diameter[c.fractions] = c.diameter;
        FallVelocity[c.fractions] = c.fall;
        EXPECT_EQ(caseHasSediment(), c.offered);
        // The map, the section view and the evaluation must agree with caseHasSediment, or a menu
        // would offer a variable that then shows nothing.
        EXPECT_EQ(variableAvailable('c', 0), c.offered);
        EXPECT_EQ(sectionVariableAvailable('c'), c.offered);
        EXPECT_EQ(evaluateVariable(1, 'c', 0, contourMapDescent), c.offered);
    }
    // These arrays are global and outlive the test; the last case would otherwise leave sediment
    // behind for the tests that follow.
    std::fill(std::begin(Diameter), std::end(Diameter), 0.0);
    std::fill(std::begin(FallVelocity), std::end(FallVelocity), 0.0);
}

TEST_F(ContourEngine, MissingDataAndUnusableRecordsEvaluateNothing) {
    // Before build(), since the arrays that go with an F value are made or left out there.
    Fint(153) = 0;
    build();  // F 115, F 153, F 262, F 277, F 433 off; five Surfaces layers
    ASSERT_EQ(NoSurfaceLayers, 5);
    const struct {
        char letter;
        int subcode;
    } missing[] = {{'P', 0}, {'R', 0}, {'G', 0}, {'Q', 0}, {'M', 0}, {'X', 0},
                   {'Z', 100}, {'Z', 101}, {'Z', 104}, {'Z', 0}, {'?', 0}, {'*', 0}};
    for (const auto& m : missing) {
        SCOPED_TRACE(std::string(1, m.letter) + std::to_string(m.subcode));
        EXPECT_FALSE(variableAvailable(m.letter, m.subcode));
        EXPECT_FALSE(evaluateVariable(1, m.letter, m.subcode, contourMapDescent));
        EXPECT_EQ(NodeValues[3][3], Sentinel);
    }
    EXPECT_TRUE(variableAvailable('u', 0));
    EXPECT_TRUE(variableAvailable('U', 0));

    // Record 2 of a one-block grid, record 0, and records starting at line 1.
    BlockTable[3] = BlockTable[1];
    BlockTable[3].istart = 1;
    BlockTable[4] = BlockTable[1];
    BlockTable[4].jstart = 1;
    const int saved = NoBlocks;
    for (int b : {2, 0, 3, 4, -1, 100}) {
        SCOPED_TRACE(b);
        // Raised for records 3 and 4 only, so that they are refused for their start line and not
        // for a number above NoBlocks. Record 2, by contrast, is refused for its number.
        NoBlocks = b >= 3 && b <= 4 ? 4 : saved;
        EXPECT_FALSE(contourBlockUsable(b));
        EXPECT_FALSE(evaluateVariable(b, 'z', 0, contourMapDescent));
        EXPECT_FALSE(evaluateVariable(b, 'u', 0, contourMapDescent));
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) ASSERT_EQ(NodeValues[i][j], Sentinel);
        ContourMin = 1;
        ContourMax = 2;
        // Mode 0 would normally search the nodes. For a block that cannot be used it has to hand
        // back the stored pair unchanged.
        const ContourDataRange r = contourRange(b, 0);
        EXPECT_EQ(r.min, 1);
        EXPECT_EQ(r.max, 2);
        setLevels(5);
        EXPECT_TRUE(traced(b).empty());
    }
    NoBlocks = saved;
}

// --- range, levels, captions ---

TEST_F(ContourEngine, RangeOverWetNodesAndTheSevenLevels) {
    // Node (i, j) holds i + 10 j, so a value names the node it came from: 23 is node (3, 2) and 34
    // is node (4, 3).
    build();
    forNodes(1, [](int i, int j) { NodeValues[i][j] = i + 10 * j; });
    ContourMin = ContourMax = 0;
    // Dry everywhere: the start values stay.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) zval[i][j][0] = 0;
    ContourDataRange r = contourRange(1, 0);
    // The search starts with the minimum above the maximum, so the first wet node replaces both.
    // With no wet node this reversed pair is what remains.
    EXPECT_EQ(r.min, 1e8);
    EXPECT_EQ(r.max, -1e8);
    EXPECT_EQ(ContourMin, 1e8);
    EXPECT_EQ(ContourMax, -1e8);
    ContourScale(r.min, r.max);
    // The seven levels stand at 5, 20, 35, 50, 65, 80 and 95 percent of the range. From 1e8 down
    // to -1e8 the first is 1e8 - 0.05 * 2e8 = 9e7, and they fall by 3e7 each.
    const double none[] = {9e7, 6e7, 3e7, 0, -3e7, -6e7, -9e7};
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(ContourLevels[k], none[k], 1e-6) << k;

    // Only node (3, 2) and (4, 3) wet.
    zval[3][2][0] = 1;
    zval[4][3][0] = 5;
    r = contourRange(1, 0);
    EXPECT_EQ(r.min, 23);
    EXPECT_EQ(r.max, 34);
    // Any other mode: the stored pair.
    ContourMin = 0;
    ContourMax = 10;
    // The nodes still hold 23 and 34, so getting 0 and 10 shows that they were not searched.
    for (int mode : {1, -1}) {
        r = contourRange(1, mode);
        EXPECT_EQ(r.min, 0);
        EXPECT_EQ(r.max, 10);
    }
    ContourScale(0, 10);
    const double tenth[] = {0.5, 2, 3.5, 5, 6.5, 8, 9.5};
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(ContourLevels[k], tenth[k], 1e-12) << k;
}

TEST(ContourCaption, NamesTheVariableWithItsRange) {
    const struct {
        char letter;
        int subcode;
        const char* expected;
    } cases[] = {
        {'u', 0, "Water velocity, min: 0.500000 m/s, max 2.250000 m/s"},
        {'c', 0, "Sediment concentration, size 3, min: 0.500000, max 2.250000 (volume fraction)"},
        {'f', 0, "Bed sediment fraction level 1, size 3, min: 0.500000, max 2.250000"},
        {'Q', 0, "Bed change defect 4, min: 0.500000 m, max 2.250000 m"},
        {'F', 0, "Froude number, min: 0.500000, max 2.250000 "},
        {'h', 0, "Roughness to depth ratio, min: 0.500000 m, max 2.250000 m"},
        {'t', 0, "Sediment thickness, min: 0.500000 m, max 2.250000 m (Surfaces[LB])"},
        {'v', 0, "Water elevation, min: 0.500000 m, max 2.250000 m"},
        {'C', 0, "Secondary current, min: 0.500000, max 2.250000 degrees"},
        {'Z', 100, "Secondary current history (F 404), min: 0.500000 degrees, max 2.250000 degrees"},
        {'Z', 101, "Safety factor, min: 0.500000, max 2.250000"},
        {'Z', 104, "Bed tracer, min: 0.500000, max 2.250000"},
        {'Z', 102, "Choose a variable from the menu"},
        {'#', 0, "Choose a variable from the menu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        // The last three arguments are the size, the bed layer and the defect number, and each
        // caption names only those it needs. The comparison is exact, down to the blank that ends
        // the Froude caption. Unknown letters and unknown subcodes of 'Z' get the menu prompt.
        EXPECT_EQ(contourCaption(c.letter, c.subcode, 0.5, 2.25, 3, 1, 4), c.expected);
    }
}

// --- tracing ---

TEST_F(ContourEngine, APlaneGivesSevenStraightLinesAtTheirLevels) {
    shape.nx1 = 10;
    shape.ny = 5;
    shape.slope = -1;  // bed level = x
    build();
    ASSERT_TRUE(evaluateVariable(1, 'z', 0, contourMapDescent));
    // The levels become 0.58, 2.02, 3.46 and so on up to 9.22, in steps of 1.44. The nodes hold
    // whole numbers, so each level crosses the grid edges between two nodes.
    ContourScale(0.1, 9.7);  // no level on a node
    const auto prims = traced();
    ASSERT_EQ(prims.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const Prim& p = prims[k];
        EXPECT_EQ(p.kind, Kind::Spline);
        EXPECT_EQ(p.pen.colour, colouredLevelPens(1)[k].colour);
        const int x = static_cast<int>(ContourLevels[k] * 10);
        // Both start at the opposite end of the window, so the first point replaces them.
        int top = 400, bottom = 0;
        for (std::size_t n = 0; n < p.xs.size(); ++n) {
            EXPECT_NEAR(p.xs[n], x, 1);
            top = std::min(top, p.ys[n]);
            bottom = std::max(bottom, p.ys[n]);
        }
        // Across the whole block, y = 0 .. 5 m.
        EXPECT_EQ(bottom, 400);
        EXPECT_EQ(top, 350);
    }
}

// The highest level is 8.85, a circle of radius 2.97 m around (5, 5). It stays inside the 10 m
// block, so no line can end on a border.
TEST_F(ContourEngine, AParaboloidGivesClosedSplines) {
    shape.nx1 = 10;
    shape.ny = 10;
    build();
    setBed([](double x, double y) { return (x - 5) * (x - 5) + (y - 5) * (y - 5); });
    ASSERT_TRUE(evaluateVariable(1, 'z', 0, contourMapDescent));
    ContourScale(0.3, 9.3);
    const auto prims = traced();
    ASSERT_EQ(prims.size(), 7u);
    for (const Prim& p : prims) {
        ASSERT_EQ(p.kind, Kind::Spline);
        EXPECT_GT(p.xs.size(), 6u);
        // A closed line repeats its first point at the end; without that the spline would leave a
        // gap.
        EXPECT_EQ(p.xs.front(), p.xs.back());
        EXPECT_EQ(p.ys.front(), p.ys.back());
    }
}

// Only the corner node is raised, so a level cuts just the two edges that meet there. Two points
// make a plain line, not a spline.
TEST_F(ContourEngine, ACutCornerIsAStraightLineAndAConstantFieldNothing) {
    build();
    setBed([](double x, double y) { return x == 0 && y == 0 ? 1.0 : 0.0; });
    ASSERT_TRUE(evaluateVariable(1, 'z', 0, contourMapDescent));
    ContourScale(0, 1);
    auto prims = traced();
    ASSERT_EQ(prims.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        ASSERT_EQ(prims[k].kind, Kind::Line);
        // From the south edge to the west edge of the corner column.
        const double f = 1 - ContourLevels[k];
        EXPECT_NEAR(prims[k].xs[0], f * 10, 1);
        EXPECT_EQ(prims[k].ys[0], 400);
        EXPECT_EQ(prims[k].xs[1], 0);
        EXPECT_NEAR(prims[k].ys[1], 400 - f * 10, 1);
    }

    setBed([](double, double) { return 2.0; });
    ASSERT_TRUE(evaluateVariable(1, 'z', 0, contourMapDescent));
    // An empty range puts all seven levels on the value 2 itself. Nodes equal to the level are not
    // a crossing, so nothing is drawn.
    ContourScale(2, 2);
    EXPECT_TRUE(traced().empty());
}

TEST_F(ContourEngine, ALevelThroughANodeStartsOnlyOnStrictCrossingsButTracesThroughIt) {
    shape.nx1 = 6;
    shape.ny = 4;
    build();
    // v = x + y / 2: the level 2.5 lies on the nodes (2, 1) and (1, 3).
    setBed([](double x, double y) { return x + 0.5 * y; });
    ASSERT_TRUE(evaluateVariable(1, 'z', 0, contourMapDescent));
    setLevels(2.5);
    auto prims = traced();
    ASSERT_FALSE(prims.empty());
    // A trace starts on an edge whose ends lie on either side of the level, then may run through
    // nodes that equal it. In pixels those nodes are (20, 390) and (10, 370).
    bool first = false, second = false;
    for (const Prim& p : prims)
        for (std::size_t n = 0; n < p.xs.size(); ++n) {
            first = first || (p.xs[n] == 20 && p.ys[n] == 390);
            second = second || (p.xs[n] == 10 && p.ys[n] == 370);
        }
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);

    // v = x with the level on a grid line: no edge straddles strictly.
    setBed([](double x, double) { return x; });
    ASSERT_TRUE(evaluateVariable(1, 'z', 0, contourMapDescent));
    setLevels(2);
    EXPECT_TRUE(traced().empty());
}

TEST_F(ContourEngine, ALineAcrossTheBlockJoinContinuesInTheJoinedBlock) {
    shape.nx1 = 3;
    shape.nx2 = 3;
    build();
    setBed([](double x, double y) { return x - y; });
    ASSERT_TRUE(evaluateVariable(1, 'z', 0, contourMapDescent));
    // Both blocks need their node values first, as the line begun in block 1 goes on reading in
    // block 2. It passes the join at x = 3, y = 1.45.
    ASSERT_TRUE(evaluateVariable(2, 'z', 0, contourMapDescent));
    setLevels(1.55);  // from (1.55, 0) in block 1 to (4.55, 3) in block 2
    auto prims = traced(1);
    ASSERT_EQ(prims.size(), 7u);
    for (const Prim& p : prims) {
        ASSERT_EQ(p.kind, Kind::Spline);
        EXPECT_NEAR(p.xs.front(), 15, 1);
        EXPECT_EQ(p.ys.front(), 400);
        EXPECT_NEAR(p.xs.back(), 45, 1);
        EXPECT_EQ(p.ys.back(), 370);
        // A step crosses one cell at most, which is 10 pixels here. A larger one would mean a
        // piece missing at the join.
        for (std::size_t n = 1; n < p.xs.size(); ++n) {
            EXPECT_LE(std::abs(p.xs[n] - p.xs[n - 1]), 10);
            EXPECT_LE(std::abs(p.ys[n] - p.ys[n - 1]), 10);
        }
    }

    // A hidden block, or a block that is not the choice, gets no lines.
    BlockTable[1].shown = 0;
    EXPECT_TRUE(traced(1).empty());
    BlockTable[1].shown = 1;
    BlockTable[2].shown = 0;
    // Only the chosen block's own flag decides whether its lines start; they still run on into
    // block 2 while that one is hidden.
    EXPECT_EQ(traced(1).size(), 7u);
    EXPECT_TRUE(traced(2).empty());
    EXPECT_TRUE(traced(3).empty());
}

// The line is 1500 m long and crosses more cell borders than one trace may hold. The rest has to
// come from further starts on edges not yet drawn, so the test asks for complete cover and not for
// a fixed number of pieces.
TEST_F(ContourEngine, ALongLineIsCutAtAThousandPointsAndCompletedByLaterStarts) {
    shape.nx1 = 1500;
    shape.ny = 3;
    shape.nz = 1;
    build();
    setBed([](double, double y) { return y; });
    ASSERT_TRUE(evaluateVariable(1, 'z', 0, contourMapDescent));
    setLevels(1.5);
    // The bed runs from 0 to 3, so a level of -1 meets no edge and draws nothing.
    ContourLevels[1] = ContourLevels[2] = ContourLevels[3] = ContourLevels[4] = ContourLevels[5] = ContourLevels[6] =
        -1;  // one level only
    const auto prims = traced(1, 1);
    ASSERT_GE(prims.size(), 2u);
    std::vector<bool> covered(1501, false);
    for (const Prim& p : prims) {
        EXPECT_LE(p.xs.size(), static_cast<std::size_t>(MaxTracePoints));
        for (std::size_t n = 0; n < p.xs.size(); ++n) {
            // Level 1.5 lies at 400 - 1.5 = 398.5, cut to pixel 398.
            EXPECT_EQ(p.ys[n], 398);
            ASSERT_GE(p.xs[n], 0);
            ASSERT_LE(p.xs[n], 1500);
            covered[p.xs[n]] = true;
        }
    }
    for (int x = 0; x <= 1500; ++x) EXPECT_TRUE(covered[x]) << x;
}

// The order of the lines counts too: the same lines found in another order compare as different.
// Pen width, brush and text are not compared.
bool samePrimitives(const std::vector<Prim>& a, const std::vector<Prim>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].kind != b[k].kind || a[k].xs != b[k].xs || a[k].ys != b[k].ys || a[k].pen.colour != b[k].pen.colour)
            return false;
    return true;
}

TEST_F(ContourEngine, ResumedStartSearchesDrawTheSameLinesAsRestartedOnes) {
    shape.nx1 = 30;
    shape.ny = 20;
    shape.nz = 1;
    build();
    // The seed is fixed and the bed is written once, so both tracings see the same nodes and
    // levels and differ only in how they search for starts.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(0, 1);
    setBed([&](double, double) { return noise(random); });
    ASSERT_TRUE(evaluateVariable(1, 'z', 0, contourMapDescent));
    ContourScale(0.02, 0.98);
    setContourSearchRestarts(true);
    const auto restarted = traced();
    setContourSearchRestarts(false);
    const auto resumed = traced();
    // Keeps the comparison below from passing on two empty or nearly empty results.
    EXPECT_GT(resumed.size(), 50u);
    EXPECT_TRUE(samePrimitives(restarted, resumed));
}

TEST_F(ContourEngine, ALineEndsOnTheBorderOfADryColumn) {
    shape.nx1 = 5;
    shape.ny = 3;
    shape.nz = 1;
    shape.slope = -1;
    build();
    // Column (ix 2, iy 1) dries up: no cells and no links into it.
    const int dry = boxCell(shape, 2, 1, 0);
    // The array indexes are two above ix and iy, so column (2, 1) is entry [4][3].
    zval[4][3][0] = 0;
    // The dry cell's own links are left standing, as they are what leads to its four neighbours
    // here. Only the neighbours' links back to it are cut.
    Ccelln[Ccells[dry]] = Ccells[Ccelln[dry]] = Ccelle[Ccellw[dry]] = Ccellw[Ccelle[dry]] = 0;
    ASSERT_TRUE(evaluateVariable(1, 'z', 0, contourMapDescent));
    setLevels(2.4);  // x = 2.4 runs through the dry column
    const auto prims = traced();
    ASSERT_FALSE(prims.empty());
    for (const Prim& p : prims)
        for (std::size_t n = 0; n < p.xs.size(); ++n) {
            EXPECT_EQ(p.xs[n], 24);
            // The dry column spans y = 1 to 2 m, pixels 390 down to 380, so the pieces run over
            // 400 to 390 and 380 to 370.
            EXPECT_GE(p.ys[n], 370);
            EXPECT_LE(p.ys[n], 400);
        }
    // One piece from the south up to the dry column, one from the north down to it.
    EXPECT_EQ(prims.size(), 2u * 7);
}

// --- legend and scale bar ---

TEST(ContourLegend, LevelLinesTextsAndScaleBar) {
    RecordingCanvas canvas;
    const LevelPens pens = colouredLevelPens(2);
    // The given height is that of the lowest level's line; the others stand 3 pixels above one
    // another, so the seventh is at 330 - 18 = 312.
    drawContourLegend(canvas, pens, 500 - 170);
    drawScaleBar(canvas, 300, 500, 4);
    const auto& p = canvas.primitives();
    // Seven level lines and two words come from the legend, then the bar with its two end strokes
    // and its length from the scale bar. The indexes below rely on this order.
    ASSERT_EQ(p.size(), 7u + 2 + 3 + 1);
    const CanvasColour navy{0, 0, 128}, darkRed{128, 0, 0};
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p[k].kind, Kind::Line);
        EXPECT_EQ(p[k].xs, (std::vector<int>{20, 80}));
        EXPECT_EQ(p[k].ys, (std::vector<int>{330 - 3 * k, 330 - 3 * k}));
        EXPECT_EQ(p[k].pen.width, 2);
    }
    EXPECT_EQ(p[0].pen.colour, navy);
    EXPECT_EQ(p[6].pen.colour, darkRed);
    EXPECT_EQ(p[7].text, "Minimum");
    EXPECT_EQ(p[7].ys[0], 335);
    EXPECT_EQ(p[8].text, "Maximum");
    EXPECT_EQ(p[8].ys[0], 295);
    // A third of the width holds 25 m: the bar is the round 20 m, 80 pixels.
    EXPECT_EQ(p[9].xs, (std::vector<int>{20, 100}));
    EXPECT_EQ(p[9].ys, (std::vector<int>{400, 400}));
    EXPECT_EQ(p[10].xs, (std::vector<int>{20, 20}));
    EXPECT_EQ(p[10].ys, (std::vector<int>{405, 395}));
    EXPECT_EQ(p[11].xs, (std::vector<int>{100, 100}));
    EXPECT_EQ(p[9].pen.colour, darkRed);
    EXPECT_EQ(p[12].text, "20.00 meters");
    EXPECT_EQ(p[12].xs[0], 50);
    EXPECT_EQ(p[12].ys[0], 415);
}

// Beside "Minimum" and "Maximum" the legend names the range the seven lines
// were spread over, as the caption names it ("%lf" and the unit); not the
// lowest and highest line's level, a twentieth of the range inside it.
TEST(ContourLegend, NamesTheCaptionsMinimumAndMaximum) {
    const struct {
        double min, max;
        const char* unit;
        const char* minimum;
        const char* maximum;
    } cases[] = {
        {0, 20, "m", "0.000000 m", "20.000000 m"},
        {-1.5, 0.25, "m/s", "-1.500000 m/s", "0.250000 m/s"},
        {0.001, 0.002, "", "0.001000", "0.002000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        // Spreads the levels for the last check only; the numbers in the legend come from the
        // minimum and maximum passed below.
        ContourScale(c.min, c.max);
        RecordingCanvas canvas;
        drawContourLegend(canvas, colouredLevelPens(1), 330, 3, true, c.unit, c.min, c.max);
        const auto& p = canvas.primitives();
        // The four texts after the lines are the two words and then the two numbers, so the
        // numbers are entries 9 and 10. Without a unit they end at the last digit, with no blank
        // after it.
        ASSERT_EQ(p.size(), 7u + 4);
        EXPECT_EQ(p[9].text, c.minimum);
        EXPECT_EQ(p[9].xs[0], 100);
        EXPECT_EQ(p[9].ys[0], 335);
        EXPECT_EQ(p[10].text, c.maximum);
        EXPECT_EQ(p[10].ys[0], 295);
        // For the range 0 to 20 the lowest line is at 1, so a legend that printed the level would
        // show 1.000000 and fail above.
        EXPECT_LT(c.min, ContourLevels[0]) << "the lowest line stands inside the range";
    }
}

}  // namespace
