// The bed-layer stack: deposits, erosions, merges and splits on hand-built
// stacks of one or two bed cells, with the conservation of every size's
// solid volume as the common yardstick.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/bed_layers.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Shares = std::vector<double>;

// Both bed cells at once, as the bed-layer update does.
void changeInParallel(int cells) {
#pragma omp parallel for num_threads(2)
    for (int b = 1; b <= cells; ++b) ChangeLayers(b, 0.0);
}

// Two bed cells of a 2 x 1 box; F 37 3 so that every stack array exists.
class BedStack : public CaseFolderTest {
protected:
    // The options are set before the grid is built. The fatal assertions leave only this function,
    // so a caller that loops over cases has to test HasFatalFailure itself before it touches the
    // arrays.
    void build(int slots, int sizes) {
        nfractions = sizes;
        Fint(134) = slots;
        Fint(37) = 3;
        Fint(412) = 1;
        Fint(434) = 0;
        Freal(26) = 0.5;
        Freal(106) = 0.01;
        Freal(445) = 1.0;
        BoxGridShape shape;
        shape.nx1 = 2;
        shape.ny = 1;
        shape.nz = 1;
        buildBoxGrid(shape);
        ASSERT_EQ(NoBedCells, 2);
        ASSERT_NE(Bsolidfraction, nullptr);
        ASSERT_NE(Bbedchange, nullptr);
        for (int b = 1; b <= 2; ++b)
            for (int l = 0; l <= slots; ++l) {
                Bsolidfraction[l][b] = Freal(26);
                for (int k = 0; k <= sizes; ++k) BSedDistrib[l][k][b] = 0;
            }
    }

    // Sets layer l of bed cell b; the top index follows the highest layer set.
    void layer(int b, int l, double thickness, const Shares& shares, double solid = 0.5) {
        BSedDistrib[l][0][b] = thickness;
        for (int k = 1; k <= nfractions; ++k) BSedDistrib[l][k][b] = shares[k - 1];
        Bsolidfraction[l][b] = solid;
        // The top index only rises here. A test that lays a new stack on a used cell must first
        // set BlayerTop to 0, or layers of the previous case still count.
        BlayerTop[b] = std::max(BlayerTop[b], l);
    }

    double thickness(int l, int b = 1) const { return BSedDistrib[l][0][b]; }
    double share(int l, int k, int b = 1) const { return BSedDistrib[l][k][b]; }

    // Solid volume per unit area of size k in the layers in use.
    double solidOf(int k, int b = 1) const {
        double s = 0;
        // Thickness x share x solid fraction: a 1 m layer with share 0.6 and solid fraction 0.5
        // holds 0.3 m of that size.
        for (int l = 0; l <= BlayerTop[b]; ++l) s += BSedDistrib[l][0][b] * BSedDistrib[l][k][b] * Bsolidfraction[l][b];
        return s;
    }

    // One step's change per size; the movement is their sum unless given.
    void change(int b, const Shares& perSize) {
        double m = 0;
        for (int k = 1; k <= nfractions; ++k) {
            // The changes are bulk thicknesses. With F 26 = 0.5 a change of 0.1 stands for 0.05 m
            // of solids, while Bvolleft is read back in solids.
            Bbedchange[k][b] = perSize[k - 1];
            // Cleared first, so that what a test reads afterwards is the shortfall of this step
            // alone.
            Bvolleft[k][b] = 0;
            m += perSize[k - 1];
        }
        ChangeLayers(b, m);
    }
};

TEST_F(BedStack, RandomDepositsAndErosionsKeepLayersConsistentAndConserveEverySize) {
    // One generator with a fixed seed runs through all combinations, so adding or reordering cases
    // changes the steps that later ones see.
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int slots : {2, 3, 10})
        for (int sizes = 1; sizes <= 4; ++sizes) {
            SCOPED_TRACE("slots " + std::to_string(slots) + ", sizes " + std::to_string(sizes));
            resetCaseState();
            build(slots, sizes);
            ASSERT_FALSE(HasFatalFailure());
            layer(1, 0, 0.5, Shares(sizes, 1.0 / sizes));
            for (int step = 0; step < 300; ++step) {
                Shares perSize(sizes);
                // The sign is drawn per step and may then flip per size, so a step can deposit
                // some sizes while it erodes others.
                const bool erosion = unit(random) < 0.5;
                for (double& c : perSize) {
                    c = 0.02 * unit(random) * (erosion ? -1.0 : 1.0);
                    if (unit(random) < 0.25) c = -c;  // a size going the other way
                }
                std::vector<double> before(sizes + 1);
                for (int k = 1; k <= sizes; ++k) before[k] = solidOf(k);
                change(1, perSize);
                const int top = BlayerTop[1];
                ASSERT_GE(top, 0);
                // A stack of n slots uses indices 0 to n - 1: with 2 slots the top is 0 or 1.
                ASSERT_LE(top, slots - 1);
                for (int l = 0; l <= top; ++l) {
                    double sum = 0;
                    for (int k = 1; k <= sizes; ++k) {
                        ASSERT_GE(share(l, k), 0.0);
                        sum += share(l, k);
                    }
                    // Shares of a nearly empty layer are not held to a sum of 1; a layer emptied
                    // by takeFromLayer can even have all shares 0.
                    if (thickness(l) > 1e-5) {
                        ASSERT_NEAR(sum, 1.0, 1e-6) << "layer " << l << " step " << step;
                    }
                    // A lone layer 0 may be eroded to almost nothing, but in a higher stack no
                    // layer may be left that thin.
                    if (top > 0) {
                        ASSERT_GE(thickness(l), 1e-15) << "layer " << l << " step " << step;
                    }
                }
                // Bvolleft is negative for a shortfall. If a change of -0.02 asks for 0.01 of
                // solids and only 0.004 is there, Bvolleft is -0.006 and the stack changes by
                // -0.01 + 0.006 = -0.004.
                for (int k = 1; k <= sizes; ++k)
                    ASSERT_NEAR(solidOf(k) - before[k], perSize[k - 1] * 0.5 - Bvolleft[k][1], 1e-12)
                        << "size " << k << " step " << step;
            }
        }
}

// A deposit on a full stack merges the most alike pair first.
TEST_F(BedStack, DepositOnFullStackMergesFirstAndKeepsTheTopIndex) {
    build(3, 2);
    layer(1, 0, 1.0, {1, 0});
    layer(1, 1, 0.5, {0, 1});
    layer(1, 2, 0.5, {0, 1});
    // Layers 1 and 2 have the same mix and become one layer of 0.5 + 0.5 = 1 m. That frees index 2
    // for the 0.1 m of size 1, so the top index is 2 again.
    change(1, {0.1, 0});
    EXPECT_EQ(BlayerTop[1], 2);
    EXPECT_DOUBLE_EQ(thickness(0), 1.0);
    EXPECT_DOUBLE_EQ(thickness(1), 1.0);
    EXPECT_DOUBLE_EQ(share(1, 2), 1.0);
    EXPECT_DOUBLE_EQ(thickness(2), 0.1);
    EXPECT_DOUBLE_EQ(share(2, 1), 1.0);
}

TEST_F(BedStack, ChooseMergeLayer) {
    struct Case {
        const char* name;
        std::vector<double> thicknesses;
        std::vector<Shares> shares;
        // The upper layer of the chosen pair. The cases go from the strongest rule to the weakest:
        // a layer under the top below 1.5 x 0.01 = 0.015 m, then a pair that is together below
        // 1e-7 m (4e-8 + 5e-8), then likeness of the mixes.
        int expected;
    };
    const Shares a{1, 0}, z{0, 1};
    const Case cases[] = {
        {"layer under the top thinner than 1.5 a", {1.0, 0.5, 0.001, 0.5}, {a, a, a, z}, 3},
        {"first pair thinner than 1e-7", {1.0, 4e-8, 5e-8, 0.5, 0.5}, {a, z, a, z, a}, 2},
        {"most alike pair", {0.5, 0.5, 0.5, 0.5}, {a, z, z, a}, 2},
        {"tie: the lowest index", {0.5, 0.5, 0.5, 0.5}, {a, a, z, z}, 1},
    };
    build(6, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case has five layers and the next ones four, so layer 4 keeps old values
        // above the top and must not influence the choice.
        BlayerTop[1] = 0;
        for (std::size_t l = 0; l < c.thicknesses.size(); ++l) layer(1, l, c.thicknesses[l], c.shares[l]);
        EXPECT_EQ(chooseMergeLayer(1), c.expected);
    }
}

TEST_F(BedStack, TakeFromLayer) {
    struct Case {
        const char* name;
        Shares shares;
        // x and missing are solid volumes per unit area, negative for removal; the thickness is
        // bulk.
        double x, missing, thickness, share1, share2;
    };
    // Layer of 1 m with solid fraction 0.5: 0.5 m of solids.
    const Case cases[] = {
        {"enough", {0.6, 0.4}, -0.1, 0.0, 0.8, 0.5, 0.5},
        {"not enough", {0.6, 0.4}, -0.5, -0.2, 0.4, 0.0, 1.0},
        {"the whole layer", {1.0, 0.0}, -1.0, -0.5, 2e-40, 0.0, 0.0},
    };
    build(3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layer(1, 0, 1.0, c.shares);
        // For "enough", size 1 has 0.3 of solids and gives 0.1. The layer keeps 0.4 of solids,
        // hence 0.4 / 0.5 = 0.8 m, and size 1 has 0.2 / 0.4 = 0.5 of it. For "not enough", all 0.3
        // goes and 0.5 - 0.3 = 0.2 is missing.
        EXPECT_NEAR(takeFromLayer(1, 0, 1, c.x), c.missing, 1e-15);
        EXPECT_NEAR(thickness(0), c.thickness, 1e-15);
        // The tolerance above cannot tell 2e-40 from zero. This check proves that an emptied layer
        // keeps a solid volume of at least 1e-40 and so a thickness above zero.
        EXPECT_GE(thickness(0) * Bsolidfraction[0][1], 1e-40);
        EXPECT_NEAR(share(0, 1), c.share1, 1e-15);
        EXPECT_NEAR(share(0, 2), c.share2, 1e-15);
    }
}

TEST_F(BedStack, MergeWeightsSharesAndSolidFractionsByThickness) {
    build(4, 2);
    layer(1, 0, 1.0, {1, 0}, 0.4);
    layer(1, 1, 3.0, {0, 1}, 0.6);
    layer(1, 2, 0.2, {0.5, 0.5}, 0.3);
    mergeLayers(1, 0);  // layer 1 into layer 0
    EXPECT_EQ(BlayerTop[1], 1);
    EXPECT_DOUBLE_EQ(thickness(0), 4.0);
    // Weighted by thickness alone, 1 / (1 + 3); the solid fractions do not enter. The merged solid
    // fraction is (1 x 0.4 + 3 x 0.6) / 4 = 0.55.
    EXPECT_DOUBLE_EQ(share(0, 1), 0.25);
    EXPECT_DOUBLE_EQ(share(0, 2), 0.75);
    EXPECT_DOUBLE_EQ(Bsolidfraction[0][1], 0.55);
    // The former layer 2 has moved down one index, and its old place is cleared to exact zeros.
    EXPECT_DOUBLE_EQ(thickness(1), 0.2);
    EXPECT_DOUBLE_EQ(Bsolidfraction[1][1], 0.3);
    EXPECT_EQ(thickness(2), 0.0);
    EXPECT_EQ(share(2, 1), 0.0);
    EXPECT_EQ(share(2, 2), 0.0);

    // A stack of one layer has nothing to merge.
    BlayerTop[2] = 0;
    layer(2, 0, 1.0, {1, 0});
    mergeLayers(2, 1);
    EXPECT_EQ(BlayerTop[2], 0);
    EXPECT_EQ(thickness(0, 2), 1.0);
}

TEST_F(BedStack, AddTopLayerSplitsTheHighestThickLayer) {
    struct Case {
        int f434;
        int top;
        std::vector<double> thicknesses;
    };
    // a = 0.01: layer 0 (1 m) is the highest layer thicker than 3a.
    const Case cases[] = {
        {0, 1, {1.0, 0.005}},
        {1, 2, {0.99, 0.01, 0.005}},
        {2, 2, {0.5, 0.5, 0.005}},
        {3, 1, {1.0, 0.005}},
    };
    build(5, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE("F 434 " + std::to_string(c.f434));
        Fint(434) = c.f434;
        BlayerTop[1] = 0;
        layer(1, 0, 1.0, {0.3, 0.7}, 0.4);
        layer(1, 1, 0.005, {1, 0}, 0.6);
        // The limit is 3a = 0.03 m, so the 0.005 m layer is passed over and layer 0 is the one to
        // split. F 434 1 cuts a piece of thickness a off its top (0.99 + 0.01), F 434 2 halves it,
        // and with 0 or 3 the stack stays as it was.
        addTopLayer(1);
        ASSERT_EQ(BlayerTop[1], c.top);
        for (int l = 0; l <= c.top; ++l) EXPECT_NEAR(thickness(l), c.thicknesses[l], 1e-15) << l;
        // After a split, index 1 is the upper part of layer 0 with the same mix and solid
        // fraction, and the former layer 1 stands at index 2.
        if (c.top == 2) {
            EXPECT_EQ(share(1, 1), 0.3);
            EXPECT_EQ(Bsolidfraction[1][1], 0.4);
            EXPECT_EQ(share(2, 1), 1.0);
            EXPECT_EQ(Bsolidfraction[2][1], 0.6);  // the solid fraction moved with its layer
        }
    }
    // F 434 is still 3 from the last case, so this is a second call that could warn.
    addTopLayer(1);  // warned once per run
    EXPECT_EQ(occurrences(log(), "Warning: F 434 3 is not defined, bed layers are not split\n"), 1) << log();
}

// Both functions collect sizes downwards from the top through a depth of -x. For x = -0.5, layer 1
// gives 0.2 m (0.1 of each size) and layer 0 gives 0.3 m of size 1, together 0.4 and 0.1. The
// solid variant also multiplies by each layer's solid fraction, and a positive x gives zeros.
TEST_F(BedStack, ErodedAndTopCompositions) {
    struct Case {
        double x;
        double f445;
        bool solid;
        Shares expected;
    };
    const Case cases[] = {
        {0.1, 1.0, false, {0, 0}},          {-0.1, 1.0, false, {0.05, 0.05}},
        {-0.1, 1.0, true, {0.03, 0.03}},    {-0.5, 1.0, false, {0.4, 0.1}},
        {-5.0, 1.0, false, {1.1, 0.1}},     {-5.0, 0.5, false, {0.55, 0.05}},
        {-5.0, 1.0, true, {0.56, 0.06}},
    };
    build(3, 2);
    layer(1, 0, 1.0, {1, 0}, 0.5);
    layer(1, 1, 0.2, {0.5, 0.5}, 0.6);
    for (const Case& c : cases) {
        SCOPED_TRACE("x " + std::to_string(c.x) + (c.solid ? " solid" : ""));
        Freal(445) = c.f445;
        // Starting at -1 exposes an entry that is never written, which a start at 0 would hide in
        // the deposit case.
        double out[3] = {-1, -1, -1};
        if (c.solid)
            erodedSolidComposition(1, out, c.x);
        else
            erodedComposition(1, out, c.x);
        EXPECT_NEAR(out[1], c.expected[0], 1e-15);
        EXPECT_NEAR(out[2], c.expected[1], 1e-15);
    }
    double mean[3] = {};
    topLayerComposition(mean, 1, 0.5);
    // The upper 0.5 m holds 0.1 + 0.3 of size 1 and 0.1 of size 2, divided by 0.5.
    EXPECT_NEAR(mean[1], 0.8, 1e-12);
    EXPECT_NEAR(mean[2], 0.2, 1e-12);
}

TEST_F(BedStack, SolidFractionFromMix) {
    struct Case {
        const char* name;
        double d1, d2;
        Shares shares;
        double expected;
    };
    // In the first case size 2 has share 0, so its different diameter must not change the result
    // for a single size.
    const Case cases[] = {
        {"one size", 0.004, 0.001, {1, 0}, 0.64},
        {"two sizes a factor 4 apart", 0.004, 0.001, {0.5, 0.5}, 0.70},
        {"very wide spread", 1.0, std::ldexp(1.0, -20), {0.5, 0.5}, 0.99},
    };
    build(3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diameter[1] = c.d1;
        Diameter[2] = c.d2;
        layer(1, 0, 1.0, c.shares);
        EXPECT_NEAR(solidFractionFromMix(1, 0), c.expected, 1e-12);
    }
}

// A deposit in which size 1 erodes: the size comes from the layers below as
// F 412 allows; what none gives is the shortfall.
TEST_F(BedStack, SizeErodingDuringDepositComesFromTheLayersF412Allows) {
    struct Case {
        int f412, limit;
        double shortfall;
    };
    // Solids of size 1: 0.05 in layer 2, 0.05 in layer 1, 0.5 in layer 0; 0.15 wanted.
    const Case cases[] = {{0, 0, -0.1}, {1, 0, 0.0}, {2, 1, -0.05}};
    build(5, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE("F 412 " + std::to_string(c.f412));
        // Set after build, which puts F 412 back to 1.
        Fint(412) = c.f412;
        BlayerLimit[1] = c.limit;
        BlayerTop[1] = 0;
        layer(1, 0, 1.0, {1, 0});
        layer(1, 1, 0.2, {0.5, 0.5});
        layer(1, 2, 0.1, {1, 0});
        const double before = solidOf(1);
        // The net movement is +0.2, a deposit, although size 1 must give 0.15 of solids. F 412 0
        // takes only the 0.05 of the top layer, 1 goes through the whole stack, and 2 stops at
        // BlayerLimit, here layer 1, after 0.05 + 0.05.
        change(1, {-0.3, 0.5});
        EXPECT_NEAR(Bvolleft[1][1], c.shortfall, 1e-15);
        EXPECT_NEAR(solidOf(1) - before, -0.15 - c.shortfall, 1e-15);
        EXPECT_NEAR(solidOf(2), 0.05 + 0.25, 1e-15);
    }
}

TEST_F(BedStack, ErosionToALayerBoundaryAndBelowTheStack) {
    build(5, 2);
    // Ends exactly at the boundary under layer 2: layer 2 is emptied too, and
    // with F 412 0 nothing is missing because layer 1 was reached.
    Fint(412) = 0;
    layer(1, 0, 1.0, {1, 0});
    layer(1, 1, 0.25, {0, 1});
    layer(1, 2, 0.25, {1, 0});
    // Size 2 erodes although layer 2 holds only size 1. Layer 1 gives its 0.25 m of size 2 and
    // takes up the size 1 from above, so it ends 0.25 m thick and wholly of size 1.
    change(1, {0, -0.25});
    EXPECT_EQ(BlayerTop[1], 1);
    EXPECT_EQ(Bvolleft[2][1], 0.0);
    EXPECT_DOUBLE_EQ(thickness(1), 0.25);
    EXPECT_DOUBLE_EQ(share(1, 1), 1.0);

    // Deeper than the whole stack: top 0, layer 0 holds the rest, the size
    // that was not there is the shortfall.
    Fint(412) = 1;
    layer(2, 0, 1.0, {1, 0});
    layer(2, 1, 0.25, {0, 1});
    layer(2, 2, 0.25, {0, 1});
    // The movement of -2 m exceeds the 1.5 m stack. Size 1 drops from 1 m to 0.8 m; size 2 has
    // 0.25 of solids against the 0.9 wanted, which leaves -0.65.
    change(2, {-0.2, -1.8});
    EXPECT_EQ(BlayerTop[2], 0);
    EXPECT_DOUBLE_EQ(thickness(0, 2), 0.8);
    EXPECT_DOUBLE_EQ(share(0, 1, 2), 1.0);
    EXPECT_NEAR(Bvolleft[2][2], -0.65, 1e-15);
    EXPECT_EQ(Bvolleft[1][2], 0.0);
}

TEST_F(BedStack, MovementThatIsNotANumberChangesNothing) {
    build(4, 2);
    layer(1, 0, 1.0, {0.5, 0.5});
    layer(1, 1, 0.3, {std::numeric_limits<double>::quiet_NaN(), 0.5});  // passes the check
    Bbedchange[1][1] = 0.1;
    // Called directly, because change() would compute the movement from the sizes. Comparisons
    // with NaN are false, so the movement counts neither as deposit nor as erosion, and the
    // pending 0.1 must not be applied.
    ChangeLayers(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(BlayerTop[1], 1);
    EXPECT_EQ(thickness(0), 1.0);
    EXPECT_EQ(thickness(1), 0.3);
}

TEST_F(BedStack, InconsistentLayerEndsTheRunWithTheWholeReport) {
    build(4, 2);
    // Both cells get shares that add up to 0.5, so each thread meets an error and the two compete
    // to report it.
    for (int b = 1; b <= 2; ++b) {
        layer(b, 0, 1.0, {0.5, 0.5});
        layer(b, 1, 0.3, {0.2, 0.3});
        Bbedchange[1][b] = Bbedchange[2][b] = 0;
    }
    // The statement runs in a child process, so the exit does not end the test program; the empty
    // pattern accepts any error output.
    EXPECT_EXIT(changeInParallel(2), ::testing::ExitedWithCode(exitStatus(-4)), "");
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "Error in function ChangeLayers"), 1) << text;
    // Which thread reports first is not fixed, so the expected text follows the cell found in the
    // log.
    const bool one = text.find("for bedcell 1\n") != std::string::npos;
    const std::string expected = std::string("Error in function ChangeLayers: sum of grain sizes layer 1 = 0.500000 for bedcell ") +
                                 (one ? "1" : "2") +
                                 "\nsize=1, fraction=0.2\nsize=2, fraction=0.3\n"
                                 "Thickness of active layer: 0.3 meters, movement = 0 meters.\n"
                                 "Number of top layer: 1, removed layers = 0\n";
    // Searching for the report as one string also proves that its lines stand together, with no
    // output of the other thread between them.
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

}  // namespace
