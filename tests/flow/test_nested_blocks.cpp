// Coupling of a parent grid to its nested blocks (F 261): the relaxed volume
// average after the solve and the source variants 11-19 before it, on a box
// whose columns are split by hand into a main grid, a nested block and a
// block nested in that one.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/flow_sources.h"
#include "core/flow/nested_blocks.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Cells 1-8 main grid (volume 4), 9-16 nested level 1 (volume 1), 17-24
// level 2 (volume 0.25).
constexpr int Cells = 24;
constexpr double MainVolume = 4.0, Level1Volume = 1.0, Level2Volume = 0.25;

// Parents: 9-12 cover cell 1 fully, 13-14 half of cell 2, 15-16 half of
// cell 4; 17-20 cover cell 9 fully, 21-22 half of cell 10, 23-24 half of 13.
// Cells 3, 5-8, 11, 12, 14-16 have no nested cells.
const int Parent[Cells + 1] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 4, 4, 9, 9, 9, 9, 10, 10, 13, 13};

// The solved field: main 10, 20, ... 80; the nested values below.
const double Field[Cells + 1] = {0,  10, 20, 30, 40, 50,  60,  70,  80,  1,  2,  3,  6,
                                 4,  8,  5,  7,  0.5, 1.5, 2.5, 3.5, 3, 5, 10, 20};

struct Arrays {
    std::vector<double> f, cap, source, a, b;
};

class NestedBlocks : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        Fint(65, 4) = 8;       // parent cells and a small interface list
        Fint(261, 1) = 19;     // CoupleA and CoupleB
        buildBoxGrid(BoxGridShape{2, 4, 2, 2});
        ASSERT_EQ(NoCells, Cells);
        ASSERT_TRUE(Cparent && CoupleA && CoupleB && InterfaceWeights);
        Equation = 1;
        Cf = Cxvel;
        fill();
    }
    void TearDown() override {
        NoInterfaceFaces = 0;
        CaseFolderTest::TearDown();
    }

    // Blocks, parents, volumes, the field and an assembled equation.
    static void fill() {
        splitBlocks(false);
        for (int c = 1; c <= Cells; ++c) {
            Cparent[c] = Parent[c];
            Cvol[c] = c <= 8 ? MainVolume : c <= 16 ? Level1Volume : Level2Volume;
            Cf[c] = Field[c];
            Cap[c] = 2.0 + 0.125 * c;
            Csource[c] = 3.0 - 0.25 * c;
            CoupleA[c] = CoupleB[c] = 7.0;  // left from elsewhere
        }
        Freal(261, 2) = 0.5;
    }

    // The main grid, level 1 and level 2 as three blocks; mainLast puts the
    // main grid at the end of the table.
    static void splitBlocks(bool mainLast) {
        const BlockRecord shape = BlockTable[2];
        const int first[3] = {1, 9, 17};
        const int order[3] = {mainLast ? 1 : 0, mainLast ? 2 : 1, mainLast ? 0 : 2};
        for (int b = 1; b <= 3; ++b) {
            BlockRecord& r = BlockTable[b];
            r = shape;
            const int level = order[b - 1];
            r.nested = level;
            r.cellstart = first[level];
            r.cellend = first[level] + 7;
        }
        NoBlocks = 3;
        MaxNested = 2;
    }

    static Arrays take() {
        auto copy = [](const double* p) { return std::vector<double>(p, p + Cells + 1); };
        return {copy(Cf), copy(Cap), copy(Csource), copy(CoupleA), copy(CoupleB)};
    }
};

// ---------------------------------------------------------------- averaging

TEST_F(NestedBlocks, AverageTakesTheVolumeMeanOfEachParentCell) {
    struct Expect {
        int cell;
        double mean;  // over the cell: its nested cells, and itself where uncovered
    };
    const Expect parents[] = {
        {1, 3.0},   // fully covered: (1 + 2 + 3 + 6) / 4, cell 9 before its own update
        {2, 13.0},  // half covered: (4 + 8 + 2 x 20) / 4
        {4, 23.0},  // (5 + 7 + 2 x 40) / 4
        {9, 2.0},   // level-2 cells, fully covered
        {10, 3.0},  // (0.25 x 3 + 0.25 x 5 + 0.5 x 2) / 1
        {13, 9.5},  // (0.25 x 10 + 0.25 x 20 + 0.5 x 4) / 1
    };
    const int kept[] = {3, 5, 6, 7, 8, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    for (double f : {0.5, 0.2, 1.0}) {
        SCOPED_TRACE(f);
        for (int c = 1; c <= Cells; ++c) Cf[c] = Field[c];
        Freal(261, 2) = f;
        nestedBlockAverage();
        for (const Expect& e : parents)
            EXPECT_NEAR(Cf[e.cell], f * e.mean + (1 - f) * Field[e.cell], 1e-12) << e.cell;
        for (int c : kept) EXPECT_EQ(Cf[c], Field[c]) << c;
    }
}

TEST_F(NestedBlocks, AverageOfNestedCellsHoldingTheirParentsValueChangesNothing) {
    for (int c = 1; c <= Cells; ++c) Cf[c] = 0.1 + 0.37 * c;
    for (int c = 9; c <= Cells; ++c) Cf[c] = Cf[Parent[c]];  // level 1 first, so level 2 takes the new value
    const std::vector<double> before(Cf, Cf + Cells + 1);
    nestedBlockAverage();
    for (int c = 1; c <= Cells; ++c) EXPECT_DOUBLE_EQ(Cf[c], before[c]) << c;
}

TEST_F(NestedBlocks, AverageOverCoveredParentUsesTheNestedCellsOnly) {
    // Nested volumes beyond the parent's own: no uncovered part, no negative one.
    for (int c = 9; c <= 12; ++c) Cvol[c] = 3.0;
    nestedBlockAverage();
    EXPECT_NEAR(Cf[1], 0.5 * 3.0 + 0.5 * 10.0, 1e-12);
}

// ---------------------------------------------------------------- sources

// A parent with nested cells c1..ck, in cell order, of the variants 11-15:
// Cap_k = Cap_0 / (1 - f)^k and Csource_k = Csource_0 + f Cap_0 sum_n Cf_n / (1 - f)^n.
void expectDivided(const Arrays& before, int p, std::initializer_list<int> nested, double f) {
    double grow = 1.0, added = 0.0;
    for (int c : nested) {
        grow /= 1.0 - f;
        added += f * Field[c] * before.cap[p] * grow;
    }
    EXPECT_NEAR(Cap[p], before.cap[p] * grow, 1e-12 * Cap[p]) << p;
    EXPECT_NEAR(Csource[p], before.source[p] + added, 1e-12 * (1 + std::fabs(Csource[p]))) << p;
}

// Variants 16 and 17 with equal nested cells of volume share r: Cap_k =
// Cap_0 (1 + r)^k and Csource_k = Csource_0 + f r Cap_0 sum_n (1 + r)^(n - 1) Cf_n.
void expectRaised(const Arrays& before, int p, std::initializer_list<int> nested, double r, double f) {
    double grow = 1.0, added = 0.0;
    for (int c : nested) {
        added += f * r * before.cap[p] * grow * Field[c];
        grow *= 1.0 + r;
    }
    EXPECT_NEAR(Cap[p], before.cap[p] * grow, 1e-12 * Cap[p]) << p;
    EXPECT_NEAR(Csource[p], before.source[p] + added, 1e-12 * (1 + std::fabs(Csource[p]))) << p;
}

TEST_F(NestedBlocks, SourceVariantsCoupleTheirLevels) {
    enum class Rule { Divide, Raise, None };
    struct Case {
        int variant;
        double f;
        Rule rule;
        bool level1;  // the main-grid parents of level-1 cells take part
    };
    const Case cases[] = {
        {11, 0.5, Rule::Divide, true}, {12, 0.5, Rule::Divide, true}, {13, 0.25, Rule::Divide, true},
        {14, 0.5, Rule::Divide, true}, {15, 0.5, Rule::Divide, true}, {16, 0.5, Rule::Raise, true},
        {16, 1.0, Rule::Raise, true},  {17, 0.5, Rule::Raise, false}, {18, 0.5, Rule::None, false},
    };
    // Parents, their nested cells and their volume share r.
    struct Family {
        int parent;
        std::initializer_list<int> nested;
        double r;
        bool level1;
    };
    const Family families[] = {{1, {9, 10, 11, 12}, 0.25, true}, {2, {13, 14}, 0.25, true},
                               {4, {15, 16}, 0.25, true},       {9, {17, 18, 19, 20}, 0.25, false},
                               {10, {21, 22}, 0.25, false},     {13, {23, 24}, 0.25, false}};
    const int lonely[] = {3, 5, 6, 7, 8, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.variant);
        fill();
        Fint(261, 1) = t.variant;
        Freal(261, 2) = t.f;
        const Arrays before = take();
        nestedBlockSources();
        for (const Family& fam : families) {
            const bool takesPart = t.rule != Rule::None && (t.level1 || !fam.level1);
            if (!takesPart) {
                EXPECT_EQ(Cap[fam.parent], before.cap[fam.parent]) << fam.parent;
                EXPECT_EQ(Csource[fam.parent], before.source[fam.parent]) << fam.parent;
            } else if (t.rule == Rule::Divide) {
                expectDivided(before, fam.parent, fam.nested, t.f);
            } else {
                expectRaised(before, fam.parent, fam.nested, fam.r, t.f);
            }
        }
        for (int c : lonely) {
            EXPECT_EQ(Cap[c], before.cap[c]) << c;
            EXPECT_EQ(Csource[c], before.source[c]) << c;
        }
        for (int c = 1; c <= Cells; ++c) EXPECT_EQ(Cf[c], before.f[c]) << c;
    }
}

TEST_F(NestedBlocks, Variant19ReplacesTheCoveredShareOfMainGridSources) {
    // Level-2 cells 17-20 (volume 1 in all) under main cell 5, 21-22 under
    // level-1 cell 10; level-1 cells do not take part.
    for (int c = 17; c <= 20; ++c) Cparent[c] = 5;
    Fint(261, 1) = 19;
    for (bool mainLast : {false, true}) {
        SCOPED_TRACE(mainLast ? "main grid last in the table" : "main grid first");
        splitBlocks(mainLast);
        for (int c = 1; c <= Cells; ++c) Csource[c] = 3.0 - 0.25 * c;
        const Arrays start = take();
        double nestedSources = 0.0;
        for (int c = 17; c <= 20; ++c) nestedSources += start.source[c];
        // Twice: the sums of the first call must not be left for the second.
        double expected5 = start.source[5];
        for (int call = 0; call < 2; ++call) {
            nestedBlockSources();
            expected5 = expected5 * (1.0 - 1.0 / MainVolume) + nestedSources;
            EXPECT_NEAR(Csource[5], expected5, 1e-12 * std::fabs(expected5)) << call;
        }
        for (int c = 1; c <= Cells; ++c) {
            if (c == 5) continue;
            EXPECT_EQ(Csource[c], start.source[c]) << c;
            EXPECT_EQ(Cap[c], start.cap[c]) << c;
        }
    }
}

TEST_F(NestedBlocks, Variant18PullsSourceCellsTowardsNestedBoundaryValues) {
    // Entries 1 and 2 (negative first weight) both name source cell 3;
    // entry 3 has a positive weight, entry 4 a nested cell outside the grid.
    NoInterfaceFaces = 4;
    const struct {
        int cell, source;
        double weight;
    } entries[] = {{17, 3, -1.0}, {22, 3, -0.5}, {18, 6, 2.0}, {Cells + 5, 7, -1.0}};
    for (int l = 1; l <= 4; ++l) {
        InterfaceCell[l] = entries[l - 1].cell;
        InterfaceSourceCells[l][0] = entries[l - 1].source;
        InterfaceWeights[l][0] = entries[l - 1].weight;
        InterfaceFace[l] = 1;
    }
    ASSERT_EQ(interfaceEntryCount(), 4);
    Fint(261, 1) = 18;
    Freal(261, 2) = 0.4;
    for (bool mainLast : {false, true}) {
        SCOPED_TRACE(mainLast ? "main grid last in the table" : "main grid first");
        splitBlocks(mainLast);
        for (int c = 1; c <= Cells; ++c) Csource[c] = 3.0 - 0.25 * c;
        const Arrays before = take();
        nestedBlockSources();
        const double mean = 0.5 * (Field[17] + Field[22]);
        EXPECT_NEAR(Csource[3], before.source[3] + (mean - Field[3]) * 0.4 * before.cap[3], 1e-12);
        for (int c = 1; c <= Cells; ++c) {
            EXPECT_EQ(Cap[c], before.cap[c]) << c;
            if (c != 3) {
                EXPECT_EQ(Csource[c], before.source[c]) << c;
            }
        }
    }
    // The interface coupling writes no negative weights: nothing is added.
    for (int l = 1; l <= 4; ++l) InterfaceWeights[l][0] = 0.5;
    const Arrays before = take();
    nestedBlockSources();
    for (int c = 1; c <= Cells; ++c) EXPECT_EQ(Csource[c], before.source[c]) << c;
}

TEST_F(NestedBlocks, GridWithoutNestedBlocksChangesNothing) {
    for (int b = 1; b <= NoBlocks; ++b) BlockTable[b].nested = 0;
    MaxNested = 0;
    NoInterfaceFaces = 1;
    InterfaceCell[1] = 17, InterfaceSourceCells[1][0] = 3, InterfaceWeights[1][0] = -1.0, InterfaceFace[1] = 1;
    const Arrays before = take();
    for (int variant = 0; variant <= 19; ++variant) {
        Fint(261, 1) = variant;
        nestedBlockSources();
        nestedBlockAverage();
        const Arrays after = take();
        EXPECT_EQ(after.f, before.f) << variant;
        EXPECT_EQ(after.cap, before.cap) << variant;
        EXPECT_EQ(after.source, before.source) << variant;
        EXPECT_EQ(after.a, before.a) << variant;
        EXPECT_EQ(after.b, before.b) << variant;
    }
}

TEST_F(NestedBlocks, CouplingFactorOfOneOrMoreStopsVariants11To15) {
    const std::string message = "Error: the second F 261 value must be below 1 for F 261 = ";
    const struct {
        int variant;
        double f;
        const char* shown;
    } cases[] = {{11, 1.0, "11, it is 1.000000\n"}, {15, 1.5, "15, it is 1.500000\n"}};
    for (const auto& t : cases) {
        EXPECT_EXIT(
            {
                Fint(261, 1) = t.variant;
                Freal(261, 2) = t.f;
                nestedBlockSources();
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_NE(log().find(message + t.shown), std::string::npos) << log();
    }
}

}  // namespace
