// The starting bed layers of a sediment run on a one-column box: built from
// the grid and the N distribution on a fresh start, checked against the grid
// and corrected after a restart.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/bed_layers.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// One column (bed at 0, one cell) with two sizes; the N distribution is
// 0.3 / 0.7 and the non-erodible level lies `floor` under the bed.
class StartLayers : public CaseFolderTest {
protected:
    // Puts down defaults first and runs options after them, so a test can override a value such as
    // F 37 or F 26 while still acting ahead of buildBoxGrid. The ASSERT inside returns from this
    // method alone, not from the test that called it.
    void build(int layers, double floor, const std::function<void()>& options = [] {}) {
        nfractions = 2;
        Fint(134) = layers;
        Fint(37) = 3;
        Freal(26) = 0.5;
        Diameter[1] = 0.004;
        Diameter[2] = 0.001;
        NDistribution[0][1] = 0.3;
        NDistribution[0][2] = 0.7;
        options();
        BoxGridShape shape;
        shape.nx1 = 1;
        shape.ny = 1;
        shape.nz = 1;
        buildBoxGrid(shape);
        // The tests address their column as bed cell 1 throughout, so the grid must yield exactly
        // that one.
        ASSERT_EQ(NoBedCells, 1);
        BlockTable[1].active = 1;
        i = Bkooi[1];
        j = Bkooj[1];
        // The cell has its four corner points at i-1..i and j-1..j; all of them get the same
        // level, so the non-erodible surface is flat under the column.
        for (int p = i - 1; p <= i; ++p)
            for (int q = j - 1; q <= j; ++q) Surfaces[3][p][q] = -floor;
    }

    // A restored stack: thicknesses of layers 0, 1, ... with shares 1 / 0.
    void restore(const std::vector<double>& thicknesses) {
        // Slot 0 of a layer holds its thickness, slots 1 and 2 the shares of the sizes. Shares of
        // 1 / 0 differ from the 0.3 / 0.7 of build, so a layer that was given the N distribution
        // can be told from one left as restored.
        for (std::size_t l = 0; l < thicknesses.size(); ++l) {
            BSedDistrib[l][0][1] = thicknesses[l];
            BSedDistrib[l][1][1] = 1.0;
            BSedDistrib[l][2][1] = 0.0;
        }
        // Layers count from 0 at the bottom, so four thicknesses give top 3, even when the upper
        // ones are 0. The flag that marks the stack as read is left to the caller.
        BlayerTop[1] = static_cast<int>(thicknesses.size()) - 1;
    }

    double thickness(int l) const { return BSedDistrib[l][0][1]; }

    // Grid indices of bed cell 1, valid once build has run.
    int i = 0, j = 0;
};

TEST_F(StartLayers, ThicknessesFromTheGridOrTheRestoredStack) {
    struct Case {
        const char* name;
        int layers;
        double floor, maxgrain;
        std::function<void()> options;  // before the grid is built
        std::vector<double> restored;   // empty: fresh start
        int top;
        std::vector<double> expected;   // layers 0..top
        bool nShares;                   // every layer 0..top holds the N distribution
    };
    const auto none = [] {};
    // Captures v by value because the returned function runs later, inside build.
    const auto f310 = [](int v) { return [v] { Fint(310) = v; }; };
    // Fresh, four layers: the top one gets maxgrain 0.01 and the other three share 0.99, 0.33
    // each. Too thick: 0.3 + 2.2 is 0.5 over the 2.0 available, so layer 0 loses its 0.3 and layer
    // 1 the remaining 0.2. Too thin: the missing 0.5 goes to layer 0, 0.3 becoming 0.8. Within 10
    // %: 1.0 against 1.05 is left alone. A depth of 0.005 under a maxgrain of 0.01 leaves a single
    // layer, top 0.
    const Case cases[] = {
        {"fresh, two layers", 2, 1.0, 0.01, none, {}, 1, {0.99, 0.01}, true},
        {"fresh, non-erodible level at the bed", 2, 0.0, 0.01, none, {}, 1, {0.0, 0.0}, true},
        {"fresh, four layers", 4, 1.0, 0.01, none, {}, 3, {0.33, 0.33, 0.33, 0.01}, true},
        {"restart with F 310 1, too thick", 2, 2.0, 0.01, f310(1), {0.3, 2.2}, 1, {0.0, 2.0}, false},
        {"restart with F 310 1, too thin", 2, 2.0, 0.01, f310(1), {0.3, 1.2}, 1, {0.8, 1.2}, false},
        {"restart within 10 %", 2, 1.05, 0.01, f310(1), {0.5, 0.5}, 1, {0.5, 0.5}, false},
        {"rebuilt from the grid (F 443 1)", 4, 1.0, 0.01, [] { Fint(443) = 1; }, {0.1, 0.1, 0.1, 0.1}, 3,
         {0.33, 0.33, 0.33, 0.01}, false},
        {"rebuilt from the grid, thinner than maxgrain", 4, 0.005, 0.01, [] { Fint(443) = 1; },
         {0.001, 0.0, 0.0, 0.0}, 0, {0.005}, false},
        {"every layer gets the N distribution (F 458 1)", 3, 1.0, 0.01, [] { Fint(458) = 1; }, {0.5, 0.4, 0.1}, 2,
         {0.5, 0.4, 0.1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows set different options, and build does not undo them: F 443 from one row would
        // otherwise still hold in the next.
        resetCaseState();
        build(c.layers, c.floor, c.options);
        ASSERT_FALSE(HasFatalFailure());
        if (!c.restored.empty()) {
            restore(c.restored);
            CompresRead = 1;
        }
        initialBedLayers(c.maxgrain);
        ASSERT_EQ(BlayerTop[1], c.top);
        for (int l = 0; l <= c.top; ++l) {
            EXPECT_NEAR(thickness(l), c.expected[l], 1e-12) << "layer " << l;
            if (c.nShares) {
                EXPECT_DOUBLE_EQ(BSedDistrib[l][1][1], 0.3) << "layer " << l;
                EXPECT_DOUBLE_EQ(BSedDistrib[l][2][1], 0.7) << "layer " << l;
            }
        }
        // Restored rows are left out because a tolerated mismatch keeps the stack off the bed: 1.0
        // of layers on a level of -1.05 ends at -0.05.
        if (c.restored.empty()) {
            EXPECT_NEAR(layerLevel(1, i, j), 0.0, 1e-12);  // the stack reaches the bed
        }
    }
}

// The stack adds up to the 0.7 between the levels, so just the empty layers need attention. Layers
// 2 and 3 go, 1e-21 counting as empty, and the top falls from 3 to 1.
TEST_F(StartLayers, AlldataStackDropsItsEmptyTopLayers) {
    build(4, 0.7);
    restore({0.4, 0.3, 0.0, 1e-21});
    AlldataRead = 1;
    initialBedLayers(0.01);
    EXPECT_EQ(BlayerTop[1], 1);
    // Compared exactly, since a tolerance would also accept the leftover 1e-21.
    EXPECT_EQ(thickness(3), 0.0);
}

// F 310 2: the non-erodible level moves so that the restored stack fills the
// column up to the bed.
TEST_F(StartLayers, NonErodibleLevelFollowsTheRestoredStack) {
    build(2, 1.0, [] { Fint(310) = 2; });
    restore({0.5, 0.7});
    Fint(306) = 1;
    initialBedLayers(0.01);
    // The layers sum to 0.5 + 0.7 = 1.2 with the bed at 0, so all four corners move from -1.0 to
    // -1.2.
    for (int p = i - 1; p <= i; ++p)
        for (int q = j - 1; q <= j; ++q) EXPECT_NEAR(Surfaces[3][p][q], -1.2, 1e-9);
    EXPECT_EQ(thickness(0), 0.5);
    EXPECT_NEAR(layerLevel(1, i, j), 0.0, 1e-9);
}

TEST_F(StartLayers, PerCellQuantitiesAreSetOrCleared) {
    build(3, 1.0, [] {
        Fint(385, 1) = 5;
        Fint(277) = 1;
        Fint(417) = 1;
        Fint(264) = -1;
        Freal(26) = 0.45;
    });
    ASSERT_FALSE(HasFatalFailure());
    // Set after build, which writes 0.3 / 0.7 itself.
    NDistribution[0][1] = 1.0;
    NDistribution[0][2] = 0.0;
    // Non-zero values go in beforehand so that the clearing can be seen.
    Bedmove[1] = 0.2;
    BlayerLimit[1] = 2;
    Bdefect[1] = 0.3;
    Bplastic[2][1] = 0.4;
    Bvolleft[1][1] = -0.1;
    initialBedLayers(0.01);
    EXPECT_EQ(Bedmove[1], 0.0);
    EXPECT_EQ(BlayerLimit[1], 0);
    EXPECT_EQ(Bdefect[1], 0.0);
    EXPECT_EQ(Bplastic[2][1], 0.0);
    EXPECT_EQ(Bvolleft[1][1], 0.0);
    EXPECT_DOUBLE_EQ(Bcohesion4[1], -1.0);  // the non-erodible level of a column with cells
    EXPECT_DOUBLE_EQ(Bbedlevel4[1], 0.0);
    // One size in every layer: the solid fraction of its grain mix; the free slot keeps F 26.
    for (int l = 0; l <= 2; ++l) EXPECT_DOUBLE_EQ(Bsolidfraction[l][1], 0.64) << l;
    // Three layers fill slots 0 to 2; slot 3 is the free one above them.
    EXPECT_DOUBLE_EQ(Bsolidfraction[3][1], 0.45);
}

// A two-layer run whose solid fractions exist gets F 26 in every slot, so
// that removals from its layers never divide by 0.
TEST_F(StartLayers, TwoLayerRunGetsTheDepositSolidFractionInEverySlot) {
    build(2, 1.0, [] {
        Fint(37) = 1;
        Fint(255) = 3;
        Freal(26) = 0.55;
    });
    ASSERT_FALSE(HasFatalFailure());
    // Stops the test here on a null pointer, as the loop below reads through it.
    ASSERT_NE(Bsolidfraction, nullptr);
    initialBedLayers(0.01);
    for (int l = 0; l <= 2; ++l) EXPECT_DOUBLE_EQ(Bsolidfraction[l][1], 0.55) << l;
    EXPECT_DOUBLE_EQ(Bbedlevel4[1], 0.0);
}

TEST_F(StartLayers, FracresTopLayerThickerThanMaxgrainIsAWarning) {
    build(2, 1.0);
    Fletter(1) = 'D';
    restore({0.9, 0.1});
    CompresRead = 1;
    initialBedLayers(0.01);
    EXPECT_NE(log().find("Warning in reading fracres file. Top layer larger then coarsest\n"
                         "grain size at i,j=" +
                         std::to_string(i) + " " + std::to_string(j) +
                         "\n"
                         "Top layer size fracres: 0.100000, maxgrain: 0.010000\n\n"),
              std::string::npos)
        << log();
    EXPECT_DOUBLE_EQ(thickness(1), 0.1);
}

TEST_F(StartLayers, BadRestoredStacksEndTheRun) {
    struct Case {
        const char* name;
        std::vector<double> restored;
        int code;
        std::string first, last;
    };
    build(2, 1.0);
    const std::string ij = std::to_string(i) + " " + std::to_string(j);
    // The first stack sums to 1.0, which fits the grid, so its negative layer alone ends the run.
    // The second sums to 0.8 against 1.0, beyond the 10 % that is tolerated.
    const Case cases[] = {
        {"negative layer 1", {1.1, -0.1}, -44, "Error, startup, negative bed layer at i,j=" + ij + "\n", ""},
        {"stack and grid differ (F 310 0)", {0.5, 0.3}, -8,
         "\nError for cell no. 1, i = " + std::to_string(i) + ", j = " + std::to_string(j) +
             ": The sediment thickness computed\nfrom the difference between the grid bed level and the koordina "
             "file\nis 1.000000 meters. The sum of the thickness of the bed sediment layers is 0.800000 meters\n",
         "The problem can be solved by using F 310 1 or 2 in the control file\n"
         "If you are reading an alldata file, a fix in this file was done on the 3rd July 2020\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore(c.restored);
        CompresRead = 1;
        // The call runs in a child process, so its exit leaves this process and its arrays as they
        // were, and one build serves both cases. An exit status keeps only the low 8 bits, hence
        // exitStatus around the negative code.
        EXPECT_EXIT(initialBedLayers(0.01), ::testing::ExitedWithCode(exitStatus(c.code)), "");
        const std::string text = log();
        EXPECT_NE(text.find(c.first), std::string::npos) << text;
        EXPECT_NE(text.find(oneLineEnd(c.last)), std::string::npos) << text;
    }
}

}  // namespace
