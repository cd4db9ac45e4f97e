// The saved form of a block record and the block-bounds test.
#include "support/case_folder.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"

#include <cstdio>
#include <string>

using GridModel = CaseFolderTest;

namespace {
// Gives the 23 integer fields the values 1 to 23 in list order, so a number in the saved text
// names its field: 7 is nested, 8 is kind, 15 is flagA. Two fields swapped by the writer or the
// reader would show up as swapped numbers.
BlockRecord everyFieldSet() {
    BlockRecord b;
    int v = 1;
    for (int* f : {&b.istart, &b.iend, &b.jstart, &b.jend, &b.bedstart, &b.bedend, &b.nested, &b.kind,
                   &b.interpolate, &b.levels, &b.derived, &b.active, &b.shown, &b.slide, &b.flagA, &b.flagB,
                   &b.flagC, &b.cellstart, &b.cellend, &b.surfstart, &b.surfend, &b.pointstart, &b.pointend})
        *f = v++;
    // Both doubles are exact in binary and need at most three decimals, so the six decimals in the
    // file lose nothing and the values can be compared with plain equality after reading.
    b.height = 2.5;
    b.waterlevel = -101.125;
    return b;
}
}  // namespace

TEST_F(GridModel, SavedBlockLineKeepsNineteenFields) {
    const BlockRecord b = everyFieldSet();
    std::FILE* f = std::fopen("blocks", "w+");
    ASSERT_NE(f, nullptr);
    writeBlockLine(f, b);
    // The line is written twice because fgets uses up the first copy; readBlockLine then gets the
    // second.
    writeBlockLine(f, b);
    std::rewind(f);
    char text[256] = {};
    ASSERT_NE(std::fgets(text, sizeof text, f), nullptr);
    // There are 17 integers and then the two doubles. The order is not the one in everyFieldSet:
    // 5, 6 and 11 to 14 are left out, and kind (8) comes after pointend (23).
    EXPECT_STREQ(text, "1 2 3 4 7 9 10 15 16 17 18 19 20 21 22 23 8 2.500000 -101.125000\n");

    // Starts from zeros, so a field that the reader leaves alone can be told from one it fills.
    BlockRecord back = BlockRecord();
    EXPECT_EQ(readBlockLine(f, back), 19);
    std::fclose(f);
    EXPECT_EQ(back.istart, b.istart);
    EXPECT_EQ(back.iend, b.iend);
    EXPECT_EQ(back.jstart, b.jstart);
    EXPECT_EQ(back.jend, b.jend);
    EXPECT_EQ(back.nested, b.nested);
    EXPECT_EQ(back.interpolate, b.interpolate);
    EXPECT_EQ(back.levels, b.levels);
    EXPECT_EQ(back.flagA, b.flagA);
    EXPECT_EQ(back.flagB, b.flagB);
    EXPECT_EQ(back.flagC, b.flagC);
    EXPECT_EQ(back.cellstart, b.cellstart);
    EXPECT_EQ(back.cellend, b.cellend);
    EXPECT_EQ(back.surfstart, b.surfstart);
    EXPECT_EQ(back.surfend, b.surfend);
    EXPECT_EQ(back.pointstart, b.pointstart);
    EXPECT_EQ(back.pointend, b.pointend);
    EXPECT_EQ(back.kind, b.kind);
    EXPECT_EQ(back.height, b.height);
    EXPECT_EQ(back.waterlevel, b.waterlevel);
    // Not saved.
    EXPECT_EQ(back.bedstart, 0);
    EXPECT_EQ(back.bedend, 0);
    EXPECT_EQ(back.derived, 0);
    EXPECT_EQ(back.active, 0);
    EXPECT_EQ(back.shown, 0);
    EXPECT_EQ(back.slide, 0);
}

TEST_F(GridModel, BlockBoundsAgainstG1) {
    // With these sizes the largest iend is 19 (ni - 1) and the largest jend is 9 (nj - 1).
    ni = 20;
    nj = 10;
    struct Case {
        int istart, iend, jstart, jend, expected;
    };
    const Case cases[] = {
        {1, 19, 1, 9, 0},     // the largest block that fits
        {2, 5, 2, 10, -54},   // jend reaches nj
        {2, 20, 2, 5, -55},   // iend reaches ni
        {2, 20, 2, 10, -54},  // both: j first
        {0, 5, 2, 5, -55},    // grid line istart - 1 below the arrays
        {2, 5, 0, 5, -54},
        {2, 5, -3, 5, -54},
    };
    for (const Case& k : cases) {
        BlockRecord b = BlockRecord();
        b.istart = k.istart;
        b.iend = k.iend;
        b.jstart = k.jstart;
        b.jend = k.jend;
        EXPECT_EQ(checkBlockBounds(b), k.expected) << k.istart << " " << k.iend << " " << k.jstart << " " << k.jend;
    }
}
