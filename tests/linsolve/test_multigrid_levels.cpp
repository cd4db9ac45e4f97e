// The multigrid levels on box grids: level counts and sizes, the numbering
// after the grid cells, the links between levels and neighbours, the dropped
// last level, the Cwet rule, and the capacity and G 1 stops.
#include "support/text_search.h"
#include "linsolve/linsolve_fixture.h"

#include "core/linsolve/multigrid.h"
#include "core/model/arrays.h"
#include "core/model/records.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Fixture for the tests below. A test calls buildLevels for the grid, changes options or block
// records if it needs to, and then calls buildMultigridLevels itself. levelRecord, levelSize and
// levelOneCell read the result, so they mean something only after that call.
class MultigridLevels : public LinsolveTest {
protected:
    // Builds the box with the link array and every grid block active.
    void buildLevels(const BoxGridShape& s) {
        // Must be set before build, because the arrays are set up there according to the options
        // in force.
        Fint(168) = 2;
        build(s);
        for (int b = 1; b <= NoBlocks; ++b) BlockTable[b].active = 1;
    }
    static BoxGridShape box(int nx1, int ny, int nz, int nx2 = 0) {
        BoxGridShape s;
        s.nx1 = nx1;
        s.nx2 = nx2;
        s.ny = ny;
        s.nz = nz;
        return s;
    }
    // Levels count from 1, so level 1 is the record at MGLevelRecord itself.
    static const BlockRecord& levelRecord(int level) { return BlockTable[MGLevelRecord + level - 1]; }
    static int levelSize(int level) { return levelRecord(level).cellend - levelRecord(level).cellstart + 1; }
    // Level-1 cell of the column at (ix, iy) of the box.
    int levelOneCell(int ix, int iy) const {
        // The first cell of the box is at i = 2, j = 2, and one i is left out between the blocks:
        // with nx1 = 3, column 2 is at i = 4 and column 3 at i = 6.
        return MGcell[ix < spec_.nx1 ? ix + 2 : ix + 3][iy + 2][1];
    }
};

using MultigridLevelsDeathTest = MultigridLevels;

// Level 1 has one cell per column whatever nz is. The expected sizes follow from halving both
// directions, rounded up: 100 x 40, 50 x 20, 25 x 10, 13 x 5 = 65, 7 x 3 = 21, 4 x 2 = 8.
TEST_F(MultigridLevels, CountAndSizesOfTheLevels) {
    struct Case {
        const char* name;
        int nx, ny, nz;
        int count;
        // One size for each level but the last, so count - 1 entries; the loop over the levels
        // stops before MGLevelCount.
        std::vector<int> sizes;
    } cases[] = {
        {"100 x 40 block", 100, 40, 1, 7, {4000, 1000, 250, 65, 21, 8}},
        {"20 x 5 flume", 20, 5, 4, 6, {100, 30, 10, 3, 2}},
        {"8 x 2 block: the one-cell last level is dropped", 8, 2, 2, 4, {16, 4, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        resetEquationContext();
        buildLevels(box(k.nx, k.ny, k.nz));
        buildMultigridLevels();
        ASSERT_EQ(MGLevelCount, k.count);
        EXPECT_EQ(MGLevelRecord, NoBlocks + 1);
        // The levels follow the grid cells without gaps: the flume has 400 cells, so level 1 takes
        // 401 to 500 and level 2 takes 501 to 530.
        int next = NoCells + 1;
        for (int l = 1; l < MGLevelCount; ++l) {
            const BlockRecord& r = levelRecord(l);
            EXPECT_EQ(r.cellstart, next) << "level " << l;
            EXPECT_EQ(levelSize(l), k.sizes[l - 1]) << "level " << l;
            EXPECT_EQ(r.kind, 2);
            // Each record names the next level. This holds for level 3 of the 8 x 2 block too,
            // although level 4 is the dropped one.
            EXPECT_EQ(r.derived, l + 1);
            for (int c = r.cellstart; c <= r.cellend; ++c) {
                ASSERT_EQ(Ckind[c], 1) << c;
                ASSERT_EQ(Ccellt[c] + Ccellb[c], 0) << c;
            }
            next = r.cellend + 1;
        }
        if (k.count == 4) {
            // A dropped level still counts in MGLevelCount and keeps its one-cell range; it is
            // told apart by kind 0 and by having no next level.
            const BlockRecord& dropped = levelRecord(4);
            EXPECT_EQ(dropped.kind, 0);
            EXPECT_EQ(dropped.derived, 0);
            EXPECT_EQ(dropped.cellend, dropped.cellstart);
        }
    }
}

TEST_F(MultigridLevels, FlumeCellsColumnsAndNeighbours) {
    const BoxGridShape s = box(20, 5, 4);
    buildLevels(s);
    buildMultigridLevels();
    for (int ix = 0; ix < 20; ++ix)
        for (int iy = 0; iy < 5; ++iy) {
            const int C = levelOneCell(ix, iy);
            ASSERT_GT(C, NoCells);
            const int bottom = boxCell(s, ix, iy, 0), top = boxCell(s, ix, iy, 3);
            // On level 1 the children are not a list but the two ends of a range: the bottom and
            // the top cell of the column. The cells between them are tied to C only by their own
            // parent entry.
            EXPECT_EQ(MGLink[C].child1, bottom);
            EXPECT_EQ(MGLink[C].child2, top);
            EXPECT_EQ(MGLink[C].child3 + MGLink[C].child4, 0);
            for (int c = bottom; c <= top; ++c) EXPECT_EQ(MGLink[c].parent, C);
            EXPECT_EQ(Ccelle[C], ix < 19 ? levelOneCell(ix + 1, iy) : 0);
            EXPECT_EQ(Ccellw[C], ix > 0 ? levelOneCell(ix - 1, iy) : 0);
            EXPECT_EQ(Ccelln[C], iy < 4 ? levelOneCell(ix, iy + 1) : 0);
            EXPECT_EQ(Ccells[C], iy > 0 ? levelOneCell(ix, iy - 1) : 0);
            EXPECT_GT(MGLink[C].parent, 0);
        }
    // Level 2: the group anchored at column (0, 0) holds its 2 x 2 columns and
    // is linked to the groups east and north of it, both ways.
    const int g = MGcell[2][2][2], east = MGcell[4][2][2], north = MGcell[2][4][2];
    ASSERT_GT(g, 0);
    // The children go round the group from its south-west column: south-west, north-west,
    // north-east, south-east. Children 2 and 3 are therefore the northern pair.
    EXPECT_EQ(MGLink[g].child1, levelOneCell(0, 0));
    EXPECT_EQ(MGLink[g].child2, levelOneCell(0, 1));
    EXPECT_EQ(MGLink[g].child3, levelOneCell(1, 1));
    EXPECT_EQ(MGLink[g].child4, levelOneCell(1, 0));
    EXPECT_EQ(Ccelle[g], east);
    EXPECT_EQ(Ccellw[east], g);
    EXPECT_EQ(Ccelln[g], north);
    EXPECT_EQ(Ccells[north], g);
    // The groups at the block's north end (j = 6) have no children beyond it.
    const int edge = MGcell[2][6][2];
    ASSERT_GT(edge, 0);
    // Five rows occupy j = 2 to 6, so a group anchored at j = 6 would find its northern pair at j
    // = 7, where there are no cells.
    EXPECT_EQ(MGLink[edge].child2, 0);
    EXPECT_EQ(MGLink[edge].child3, 0);
    EXPECT_EQ(Ccelln[edge], 0);
}

TEST_F(MultigridLevels, OneCellColumnsAndAGroupWithOnlyItsFirstChild) {
    const BoxGridShape s = box(3, 3, 1);
    buildLevels(s);
    buildMultigridLevels();
    for (int ix = 0; ix < 3; ++ix)
        for (int iy = 0; iy < 3; ++iy) {
            const int C = levelOneCell(ix, iy), c = boxCell(s, ix, iy, 0);
            EXPECT_EQ(MGLink[C].child1, c);
            EXPECT_EQ(MGLink[C].child2, c);
            EXPECT_EQ(MGLink[c].parent, C);
        }
    // The group at the upper i and j ends (4, 4) has only c1.
    const int corner = MGcell[4][4][2];
    ASSERT_GT(corner, 0);
    EXPECT_EQ(MGLink[corner].child1, levelOneCell(2, 2));
    EXPECT_EQ(MGLink[corner].child2 + MGLink[corner].child3 + MGLink[corner].child4, 0);
    EXPECT_EQ(MGLink[levelOneCell(2, 2)].parent, corner);
}

TEST_F(MultigridLevels, ColumnsLeftOutByTheWetRuleHaveNoCoarseCell) {
    Fint(236, 1) = 6;
    const BoxGridShape s = box(4, 3, 3);
    buildLevels(s);
    ASSERT_NE(Cwet, nullptr);
    for (int c = 1; c <= NoCells; ++c) Cwet[c] = 2;
    // Column (1, 1) dry throughout; column (2, 1) with a dry bottom cell.
    for (int k = 0; k < 3; ++k) Cwet[boxCell(s, 1, 1, k)] = 1;
    // Neither 0 nor 1 counts as wet here; only the cells left at 2 are taken into a column.
    Cwet[boxCell(s, 2, 1, 0)] = 0;
    buildMultigridLevels();
    EXPECT_EQ(MGcell[3][3][1], 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(MGLink[boxCell(s, 1, 1, k)].parent, 0);
    // The four columns around the gap get 0 on the side facing it: a link does not jump over a
    // missing column.
    EXPECT_EQ(Ccelle[levelOneCell(0, 1)], 0);
    EXPECT_EQ(Ccellw[levelOneCell(2, 1)], 0);
    EXPECT_EQ(Ccells[levelOneCell(1, 2)], 0);
    EXPECT_EQ(Ccelln[levelOneCell(1, 0)], 0);
    EXPECT_EQ(levelSize(1), 11);
    const int partial = levelOneCell(2, 1);
    // The partly dry column stays in the level, which is why 12 columns leave 11 cells and not 10.
    // Its range starts at the lowest wet cell, and the dry cell below gets no parent.
    EXPECT_EQ(MGLink[partial].child1, boxCell(s, 2, 1, 1));
    EXPECT_EQ(MGLink[boxCell(s, 2, 1, 0)].parent, 0);

    // F 236 100 does not apply the rule.
    Fint(236, 1) = 100;
    buildMultigridLevels();
    EXPECT_EQ(levelSize(1), 12);
    EXPECT_EQ(MGLink[boxCell(s, 1, 1, 0)].parent, MGcell[3][3][1]);
}

TEST_F(MultigridLevels, LevelOneCellsAreLinkedAcrossTheBlockBorder) {
    const BoxGridShape s = box(3, 2, 2, 3);
    buildLevels(s);
    buildMultigridLevels();
    for (int iy = 0; iy < 2; ++iy) {
        const int west = levelOneCell(2, iy), east = levelOneCell(3, iy);
        ASSERT_GT(west, 0);
        ASSERT_GT(east, 0);
        // The two columns lie at i = 4 and i = 6, so stepping i by one from the west column would
        // not find its neighbour.
        EXPECT_EQ(Ccelle[west], east);
        EXPECT_EQ(Ccellw[east], west);
    }
    EXPECT_EQ(levelSize(1), 12);
}

TEST_F(MultigridLevels, RebuildStartsAfresh) {
    const BoxGridShape s = box(6, 4, 2);
    buildLevels(s);
    buildMultigridLevels();
    const int first = levelRecord(1).cellstart;
    // The grid has 48 cells and its level 1 takes 24 more, so 200 slots past the grid cells reach
    // well into the levels. A second call that numbered on from the first would show here.
    std::vector<MGLinkRecord> links(MGLink, MGLink + NoCells + 200);
    buildMultigridLevels();
    EXPECT_EQ(levelRecord(1).cellstart, first);
    for (int c = 0; c < NoCells + 200; ++c) {
        EXPECT_EQ(MGLink[c].parent, links[c].parent) << c;
        EXPECT_EQ(MGLink[c].child1, links[c].child1) << c;
    }
}

TEST_F(MultigridLevelsDeathTest, TooFewCellSlotsEndTheRun) {
    buildLevels(box(20, 5, 4));
    // 100 + 30 + 10 + 3 + 2 = 145, and 50 slots are fewer than level 1 alone needs.
    MaxCeller = NoCells + 50;  // the levels need 145 slots
    EXPECT_EXIT(buildMultigridLevels(), ::testing::ExitedWithCode(exitStatus(-1)), "");
    EXPECT_NE(log().find("Error: Number of cells in the unstructured arrays are too small\n"
                         "when using the multi-grid solver, as it needs extra arrays. \n"
                         "Increase the array sizes on the F 65 data set.\n"
                         "Current value that needs increase: " +
                         std::to_string(NoCells + 50) + "\n"),
              std::string::npos)
        << log();
}

TEST_F(MultigridLevelsDeathTest, BlockReachingTheLastJLineEndsTheRunAfterTheLevels) {
    buildLevels(box(4, 3, 2));
    BlockTable[1].jend = nj;  // one line more, without cells
    EXPECT_EXIT(
        {
            buildMultigridLevels();
            std::exit(0);
        },
        ::testing::ExitedWithCode(exitStatus(-44)), "");
    EXPECT_NE(log().find("Error in allocation of blocks: increase 2nd integer on G 1 data set\n"), std::string::npos);
}

TEST_F(MultigridLevelsDeathTest, UnopenableLogOnEitherStop) {
    buildLevels(box(4, 3, 2));
    // A directory takes the place of the log file, so opening the log for writing fails and both
    // stops end with the status for that instead of their own.
    std::remove("ravavu");
    ASSERT_EQ(mkdir("ravavu", 0755), 0);
    const int cells = MaxCeller;
    MaxCeller = NoCells + 2;
    EXPECT_EXIT(buildMultigridLevels(), ::testing::ExitedWithCode(exitStatus(-3)), "");
    // With the capacity back, the second call gets past the cell count and reaches the stop for
    // the block that ends at nj.
    MaxCeller = cells;
    BlockTable[1].jend = nj;
    EXPECT_EXIT(buildMultigridLevels(), ::testing::ExitedWithCode(exitStatus(-3)), "");
}

}  // namespace
