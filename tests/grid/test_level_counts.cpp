// Vertical level counts and their shore-line corrections, on small hand-made
// maps of one block.
//
// Maps are strings of rows separated by blanks, the first row j = 1, the
// first character of a row i = 1. A point map covers the block's grid points
// i = 1 .. W, j = 1 .. H, so the block has istart = jstart = 2, iend = W and
// jend = H; a column map covers its columns i = 2 .. W, j = 2 .. H. Points and
// columns outside the block stay 0, as they are in a real grid.
//
// Depth legend: '#' -1, '-' -0.05, '.' 0.005, '+' 0.03, a digit d is 0.1 d.
// The water level is 10 everywhere.
#include "support/case_folder.h"

#include "core/grid/level_corrections.h"
#include "core/grid/level_counts.h"
#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {
// The strip tests write as far as i = 52 and j = 8, so smaller sizes would send them past the
// arrays. Levels also fixes the expected counts: the formula multiplies by 9, two fewer than the
// eleven levels.
constexpr int GridI = 60, GridJ = 14, Levels = 11;
constexpr double Water = 10.0;
// Both rule tests copy these into F 94. They sit between the legend's depths: '.' (0.005) is below
// D1, '+' (0.03) lies between the two, and the digit 1 gives a depth of about D2.
constexpr double D1 = 0.01, D2 = 0.1;  // dry and shallow limits of the tables

// Extraction with >> splits at any run of white space, so a row is never empty and extra blanks
// between rows do no harm.
std::vector<std::string> rowsOf(const char* map) {
    std::vector<std::string> rows;
    std::istringstream in(map);
    std::string row;
    while (in >> row) rows.push_back(row);
    return rows;
}

struct Extent {
    int w, h;  // points i = 1 .. w, j = 1 .. h
};

// The width comes from the first row alone, so the rows of a map must have equal length. The map
// needs at least one row, because front() of an empty vector is undefined.
Extent extentOf(const char* pointMap) {
    const std::vector<std::string> rows = rowsOf(pointMap);
    return {static_cast<int>(rows.front().size()), static_cast<int>(rows.size())};
}

// The two negative depths put the bed above the water surface. Characters without a case of their
// own are read as digits, so '5' gives 0.5 and the greatest depth a map can express is 0.9.
double depthOf(char c) {
    switch (c) {
    case '#': return -1.0;
    case '-': return -0.05;
    case '.': return 0.005;
    case '+': return 0.03;
    default: return 0.1 * (c - '0');
    }
}

// String positions start at 0 and grid points at 1, hence the shift: the third character of the
// second row lands in a[3][2]. One character holds one count, so a map can't carry more than 9.
void setPoints(int** a, const char* map) {
    const std::vector<std::string> rows = rowsOf(map);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) a[c + 1][r + 1] = rows[r][c] - '0';
}

// Inverse of setPoints, with the same blank between rows, so that a result can be compared with a
// map literal. A count of 10 would print as ':', the character after '9', and show up as a
// mismatch.
std::string pointMap(int** a, Extent e) {
    std::string s;
    for (int j = 1; j <= e.h; ++j) {
        if (j > 1) s += ' ';
        for (int i = 1; i <= e.w; ++i) s += static_cast<char>('0' + a[i][j]);
    }
    return s;
}

// Shifted by 2 instead of 1, because a block has one column fewer than points in each direction.
// The first character belongs to column (2, 2), whose corners are the points (1, 1), (2, 1), (2,
// 2) and (1, 2).
void setColumns(int** a, const char* map) {
    const std::vector<std::string> rows = rowsOf(map);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) a[c + 2][r + 2] = rows[r][c] - '0';
}

std::string columnMap(int** a, Extent e) {
    std::string s;
    for (int j = 2; j <= e.h; ++j) {
        if (j > 2) s += ' ';
        for (int i = 2; i <= e.w; ++i) s += static_cast<char>('0' + a[i][j]);
    }
    return s;
}

// The surface stays at 10 and the bed moves: a depth of 0.5 puts level 1 at 9.5, a depth of -1
// puts it at 11. Levels between 1 and nk are not written. nk must already be set, since it is the
// index of the surface.
void setDepth(int i, int j, double d) {
    zval[i][j][nk] = Water;
    zval[i][j][1] = Water - d;
}

void setDepths(const char* map) {
    const std::vector<std::string> rows = rowsOf(map);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            setDepth(static_cast<int>(c) + 1, static_cast<int>(r) + 1, depthOf(rows[r][c]));
}

void setUniformDepth(Extent e, double d) {
    for (int j = 1; j <= e.h; ++j)
        for (int i = 1; i <= e.w; ++i) setDepth(i, j, d);
}

// Read back from both ends of the point, so a correction shows up here whether it moved the bed or
// the surface.
double depthAt(int i, int j) { return zval[i][j][nk] - zval[i][j][1]; }

void fillPoints(int** a, Extent e, int v) {
    for (int j = 1; j <= e.h; ++j)
        for (int i = 1; i <= e.w; ++i) a[i][j] = v;
}

// The case arrays of a grid large enough for every map here.
class LevelCounts : public CaseFolderTest {
protected:
    // The sizes and F 488 are set before the allocation calls, which work from the state they
    // find. The base SetUp runs first, so what it prepares can't overwrite the values given here.
    void SetUp() override {
        CaseFolderTest::SetUp();
        ni = GridI;
        nj = GridJ;
        nk = Levels;
        Fint(488) = 1;  // the alternative generator's unstruct2A exists
        // A fatal assertion inside SetUp makes GoogleTest skip the test body, so no test goes on
        // to index arrays that failed to allocate.
        ASSERT_EQ(allocateStructuredArrays(), 0);
        ASSERT_GE(ensureUnstructuredArrays(), -0.01);
        ASSERT_NE(unstruct2A, nullptr);
        Iter = 0;
    }
};

// ------------------------------------------------------------ point counts

struct PointCountCase {
    const char* name;
    // d1 and d2 go into F 94 and the exponent into F 87. The scale is passed to the count directly
    // and is the inverse of the depth that should reach the top of the formula.
    double depth, d1, d2, exponent, scale;
    int expected;
};

const PointCountCase PointCountCases[] = {
    {"dry below the dry limit", -0.5, 0.25, 0.5, 0.6, 1.0, 1},
    {"depth equal to the dry limit is shallow", 0.25, 0.25, 0.5, 0.6, 1.0, 2},
    {"below the shallow limit", 0.4, 0.25, 0.5, 0.6, 1.0, 2},
    {"depth equal to the shallow limit uses the formula", 0.5, 0.25, 0.5, 0.6, 1.0, 7},  // 0.5^0.6 * 9 = 5.94
    {"exponent one", 0.5, 0.25, 0.5, 1.0, 1.0, 6},                                     // 0.5 * 9 = 4.5
    {"deepest point of the scale", 1.0, 0.25, 0.5, 0.6, 1.0 / (1.0 + 1e-10), Levels - 1},
    {"deeper than the scale depth stops at nk", 8.0, 0.25, 0.5, 0.6, 0.5, Levels},
    {"dry limit above the shallow limit: no shallow class", 0.55, 0.6, 0.5, 0.6, 1.0, 1},
};

TEST_F(LevelCounts, PointCountFollowsDepthClassAndFormula) {
    for (const PointCountCase& c : PointCountCases) {
        SCOPED_TRACE(c.name);
        Freal(94, 1) = c.d1;
        Freal(94, 2) = c.d2;
        Freal(87) = c.exponent;
        // The limit cases rely on exact equality. They work because 0.25 and 0.5 have exact binary
        // forms, so 10 - (10 - 0.25) gives back precisely 0.25; a limit such as 0.1 could land on
        // either side of the comparison.
        setUniformDepth({4, 4}, c.depth);
        // A block of the single column (3, 3) still has four points, (2, 2) to (3, 3), and the
        // loop below expects a count at each of them.
        countVerticalCells(3, 3, 3, 3, c.scale);
        for (int j = 2; j <= 3; ++j)
            for (int i = 2; i <= 3; ++i) EXPECT_EQ(nolevelsij[i][j], c.expected) << i << "," << j;
    }
}

TEST_F(LevelCounts, UniformDepthGivesNkMinusOneEverywhereAndClearsCellTable) {
    const Extent e{8, 6};
    Freal(87) = 0.6;
    setUniformDepth({9, 7}, 2.0);
    // The marker value 7 goes one step beyond the block in i and j, and into k = 0 and k = nk + 1,
    // so that a clearing loop that runs too far is noticed as well as one that stops short.
    for (int i = 0; i <= 9; ++i)
        for (int j = 0; j <= 7; ++j)
            for (int k = 0; k <= nk + 1; ++k) MGcell[i][j][k] = 7;
    // The tiny addition keeps the scaled depth just under 1. The product with 9 then truncates to
    // 8 and the count is 10; at exactly 1 it would be 9, and the count 11.
    countVerticalCells(2, e.w, 2, e.h, 1.0 / (2.0 + 1e-10));
    for (int j = 1; j <= e.h; ++j)
        for (int i = 1; i <= e.w; ++i) {
            EXPECT_EQ(nolevelsij[i][j], 10) << i << "," << j;
            // Clearing must cover k = 1 .. nk and nothing else, so the entries just below and just
            // above still hold the marker.
            EXPECT_EQ(MGcell[i][j][0], 7);
            for (int k = 1; k <= nk; ++k) EXPECT_EQ(MGcell[i][j][k], 0);
            EXPECT_EQ(MGcell[i][j][nk + 1], 7);
        }
    // Points outside the block keep their table and get no count.
    EXPECT_EQ(MGcell[9][3][5], 7);
    EXPECT_EQ(MGcell[3][7][5], 7);
    EXPECT_EQ(nolevelsij[9][3], 0);
}

TEST_F(LevelCounts, DeepestPointGetsNkMinusOneAndShallowerFewer) {
    const Extent e{5, 4};
    setDepths("11111 12341 12391 11111");
    // The largest depth on the map is the 9 at point (4, 3). The 1e-10 is far larger than the
    // rounding in 10 - (10 - 0.9), so the deepest point can't reach a ratio of 1 and gain a level.
    countVerticalCells(2, e.w, 2, e.h, 1.0 / (0.9 + 1e-10));
    EXPECT_EQ(nolevelsij[4][3], Levels - 1);
    // 2 + trunc((0.1 / 0.9)^0.6 * 9) = 2 + 2
    EXPECT_EQ(nolevelsij[1][1], 4);
    // 2 + trunc((0.4 / 0.9)^0.6 * 9) = 2 + 5
    EXPECT_EQ(nolevelsij[4][2], 7);
}

// ----------------------------------------------------------- column counts

struct ColumnCountCase {
    const char* name;
    int corners[4];  // (i-1, j-1), (i, j-1), (i, j), (i-1, j)
    int algorithm;   // F 64
    int mark;        // markij of the column
    double depth;    // of every corner
    // A value of 1 stands for the region of the last case, where the column gets no cells although
    // its deepest corner has 5 levels.
    int g13;
    int expected;
};

// Corners 5, 3, 1, 2 give 5 - 1 = 4 cells. The shallow test needs three things together: F 64 at
// 13, no earlier mark, and a depth below the 0.2 of F 162. The cases change one of them at a time,
// and the 4 cells return.
const ColumnCountCase ColumnCountCases[] = {
    {"all corners dry", {1, 1, 1, 1}, 11, 0, 1.0, 0, 0},
    {"one wet corner of two levels", {2, 1, 1, 1}, 11, 0, 1.0, 0, 1},
    {"deepest corner counts", {5, 3, 1, 2}, 11, 0, 1.0, 0, 4},
    {"F 64 13: new shallow column dropped", {5, 3, 1, 2}, 13, 0, 0.1, 0, 0},
    {"F 64 13: column that had cells keeps them", {5, 3, 1, 2}, 13, 1, 0.1, 0, 4},
    {"F 64 13: deep enough", {5, 3, 1, 2}, 13, 0, 0.3, 0, 4},
    {"F 64 11 has no shallow test", {5, 3, 1, 2}, 11, 0, 0.1, 0, 4},
    {"G 13 region", {5, 3, 1, 2}, 11, 1, 1.0, 1, 0},
};

TEST_F(LevelCounts, ColumnCountIsDeepestCornerMinusOne) {
    Freal(162) = 0.2;
    for (const ColumnCountCase& c : ColumnCountCases) {
        SCOPED_TRACE(c.name);
        Fint(64) = c.algorithm;
        nolevelsij[2][2] = c.corners[0];
        nolevelsij[3][2] = c.corners[1];
        nolevelsij[3][3] = c.corners[2];
        nolevelsij[2][3] = c.corners[3];
        setUniformDepth({3, 3}, c.depth);
        markij[3][3] = c.mark;
        g13ij[3][3] = c.g13;
        // An impossible count, so that an expected 0 has to be written by the call and can't be a
        // leftover of the array or of the previous case.
        activeij[3][3] = 99;
        columnCellCounts(3, 3, 3, 3);
        EXPECT_EQ(activeij[3][3], c.expected);
    }
}

// --------------------------------------------------------------- dry depths

TEST_F(LevelCounts, DryDepthsScaleWithTheLargestColumn) {
    // With this letter set the test expects the line in the log; the test of narrow columns leaves
    // it alone and expects none.
    Fletter(1) = 'D';
    NoBlocks = 2;
    BlockTable[1].istart = 2, BlockTable[1].iend = 4, BlockTable[1].jstart = 2, BlockTable[1].jend = 3;
    BlockTable[2].istart = 8, BlockTable[2].iend = 9, BlockTable[2].jstart = 2, BlockTable[2].jend = 3;
    BlockTable[2].derived = 2;  // a coarse level: not looked at
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 3; ++j) areaij[i][j] = 100;
    // The largest column decides: the square root of 400 is 20, and 0.005 and 0.1 times that give
    // the expected 0.1 and 2.0.
    areaij[3][3] = 400;
    // Lies in the derived block. If it counted, the root would be 100 and the limits 0.5 and 10.
    areaij[8][2] = 10000;
    setDryDepths();
    EXPECT_DOUBLE_EQ(Freal(94, 1), 0.1);
    EXPECT_DOUBLE_EQ(Freal(94, 2), 2.0);
    EXPECT_NE(log().find("Computed F 94 parameters to 0.100000 2.000000\n"), std::string::npos);

    // The values now hold: a second call changes nothing.
    areaij[3][3] = 900;
    setDryDepths();
    EXPECT_DOUBLE_EQ(Freal(94, 2), 2.0);
}

TEST_F(LevelCounts, DryDepthsOfNarrowColumnsWithoutLogLine) {
    NoBlocks = 1;
    BlockTable[1].istart = 2, BlockTable[1].iend = 4, BlockTable[1].jstart = 2, BlockTable[1].jend = 3;
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 3; ++j) areaij[i][j] = 10.0 * 2.0;
    // The area is 20 everywhere, with the root 4.47214; 0.005 and 0.1 times that are the two
    // values expected below.
    setDryDepths();
    EXPECT_NEAR(Freal(94, 1), 0.022361, 1e-6);
    EXPECT_NEAR(Freal(94, 2), 0.447214, 1e-6);
    EXPECT_EQ(log().find("Computed F 94"), std::string::npos);
}

TEST_F(LevelCounts, DryDepthsGivenInTheControlFileStay) {
    NoBlocks = 1;
    BlockTable[1].istart = 2, BlockTable[1].iend = 4, BlockTable[1].jstart = 2, BlockTable[1].jend = 3;
    // The same largest area as in the first test, which would yield 0.1 and 2.0 if the given
    // values did not take precedence.
    areaij[2][2] = 400;
    Freal(94, 1) = 0.02;
    Freal(94, 2) = 0.3;
    setDryDepths();
    EXPECT_DOUBLE_EQ(Freal(94, 1), 0.02);
    EXPECT_DOUBLE_EQ(Freal(94, 2), 0.3);
}

// ------------------------------------------------------------ corner trims

TEST_F(LevelCounts, TrimLowersOuterCornersOnlyInsideGridBlocks) {
    NoBlocks = 2;
    BlockTable[1].istart = 2, BlockTable[1].iend = 6, BlockTable[1].jstart = 2, BlockTable[1].jend = 5;
    // Block 2: the same pattern shifted by 10 in i, but a depth-averaged layer.
    BlockTable[2].istart = 12, BlockTable[2].iend = 16, BlockTable[2].jstart = 2, BlockTable[2].jend = 5;
    BlockTable[2].kind = 1;
    const Extent e{6, 5};
    // Both blocks get identical input, so any difference between them afterwards comes from the
    // kind of the second block alone.
    for (int shift : {0, 10}) {
        for (int j = 1; j <= e.h; ++j)
            for (int i = 1; i <= e.w; ++i) {
                nolevelsij[i + shift][j] = 5;
                unstruct2A[i + shift][j] = 3;
            }
        // A 2 x 2 wet patch of columns (3..4, 3..4) and a wet border column (6, 5).
        for (int i : {3, 4})
            for (int j : {3, 4}) activeij[i + shift][j] = 1;
        activeij[6 + shift][5] = 1;
        // The order of the two corrections shows here. Corner (2, 2) takes the value 2 while this
        // point still holds it; afterwards the point itself drops to 1. Were column (3, 4) handled
        // first, (2, 2) would end at 1. The entries of unstruct2A follow in the same way, from 3
        // to 2 and from 2 to 1.
        nolevelsij[3 + shift][3] = 2;
        unstruct2A[3 + shift][3] = 2;
        nolevelsij[2 + shift][4] = 1;
        unstruct2A[2 + shift][4] = 1;
        nolevelsij[6 + shift][5] = 2;  // would lower (5, 4) if border columns were visited
    }
    // Kept as text because the trim may change point counts but not the cells of any column.
    const std::string columnsBefore = columnMap(activeij, e);
    trimCornerLevels();
    // Rule 1 at column (3, 3): the outer corner (2, 2) falls to corner (3, 3);
    // rule 2 at column (3, 4): corner (3, 3) falls to the outer corner (2, 4).
    EXPECT_EQ(pointMap(nolevelsij, e), "555555 525555 551555 515555 555552");
    EXPECT_EQ(pointMap(unstruct2A, e), "333333 323333 331333 313333 333333");
    EXPECT_EQ(columnMap(activeij, e), columnsBefore);
    // The layer block is not touched.
    EXPECT_EQ(nolevelsij[12][2], 5);
    EXPECT_EQ(nolevelsij[13][3], 2);
}

// ------------------------------------------------------ level-count rules

// One rule of adjustLevelCounts: option, input counts (and depths), expected
// counts; `check` adds what the map cannot show.
struct AdjustCase {
    const char* name;
    // A plain function pointer: the lambdas of the table can't capture anything, so they act on
    // the global case arrays and name their points by number. The test calls it without a null
    // test, so every row has to supply one.
    void (*setup)();      // options and extra arrays, after the maps are set
    const char* levels;   // nolevelsij of the block's points
    const char* depths;   // nullptr: 0.5 everywhere
    const char* expected;
    void (*check)();
};

// A count of 1 means a dry point and 2 the thinnest wet one, so a rule that opens a point turns 1
// into 2 and one that closes it does the reverse. In the maps of rule 2 the eight points around
// the 2 fall from 8 to 5, and the ring beyond them stays at 8.
const AdjustCase AdjustCases[] = {
    {"rule 1 F 383 1: dry diagonal keeps one layer at the other corners", [] { Fint(383) = 1; },
     "555555 555555 551555 555155 555555", "555555 555555 55#555 555#55 555555",
     "555555 555555 551255 552155 555555", nullptr},
    // The four columns that share a point give its limit; a shallow point
    // halves the counts around it and nothing else.
    {"rule 2 F 383 2: towards the smallest count around the point", [] { Fint(383) = 2; },
     "888888 888888 888288 888888 888888", nullptr, "888888 885558 885258 885558 888888",
     [] {
         // blockpointij has to be zero again after the rule, also in the ring outside the 6 x 5
         // points; hence the loops run from 0 to two beyond the block.
         for (int i = 0; i <= 8; ++i)
             for (int j = 0; j <= 7; ++j) EXPECT_EQ(blockpointij[i][j], 0);
     }},
    {"rule 3 F 508 1: one forward sweep, border included", [] { Fint(508) = 1; },
     "888888 838888 881848 188888 885888", nullptr, "838888 338888 331444 185888 155888", nullptr},
    {"rule 3 F 508 2: inner points only", [] { Fint(508) = 2; }, "888888 838888 881848 188888 885888", nullptr,
     "888888 838888 881448 185888 885888", nullptr},
    {"rule 3 F 508 3: forward then backward", [] { Fint(508) = 3; }, "888888 838888 881848 188888 885888",
     nullptr, "338888 338888 331444 155888 155888", nullptr},
    {"rule 4 F 508 4: a dry point before a deep one gets a layer", [] { Fint(508) = 4; },
     "888888 888888 881188 888888 888888", nullptr, "888888 888888 882188 888888 888888", nullptr},
    {"rule 5 F 159 2nd 2: dry pairs between wet banks open", [] { Fint(159, 2) = 2; },
     "8888888 5555555 5511555 5555515 5555515 8888888", "8888888 5555555 55##555 55555#5 55555#5 8888888",
     "8888888 5555555 5522555 5555525 5555525 8888888",
     [] {
         // Opening a point has to lower its bed too. The depth goes from -1 to just past the dry
         // limit, 0.010001, in step with the count going from 1 to 2.
         EXPECT_NEAR(depthAt(3, 3), D1 + 1e-6, 1e-12);
         EXPECT_NEAR(depthAt(6, 5), D1 + 1e-6, 1e-12);
         // Point (2, 3) is a bank of the opened pair and was wet already, so its depth must not
         // change.
         EXPECT_DOUBLE_EQ(depthAt(2, 3), 0.5);
     }},
    {"rules 5 and 6 F 159 2nd 3: open, then close shore pairs", [] { Fint(159, 2) = 3; },
     "8888888 5555555 5511555 5555555 5555125 8888888", "8888888 5555555 55##555 5555555 5555-+5 8888888",
     "8888888 5555555 5522555 5555555 5555115 8888888", nullptr},
    {"rules 5 and 7 F 159 2nd 11", [] { Fint(159, 2) = 11; }, "8888888 5555555 5511555 5555555 1111111 1181111",
     nullptr, "8888888 5555555 5522555 5555555 1122111 1181111", nullptr},
    {"rule 7 F 159 2nd 12: only pairs ending in dry points", [] { Fint(159, 2) = 12; },
     "8888888 5555555 5511555 5555555 1111111 1181111", nullptr, "8888888 5555555 5511555 5555555 1122111 1181111",
     nullptr},
    {"rule 8 F 159 2nd 14: ends not tested", [] { Fint(159, 2) = 14; },
     "8888888 5555555 5511555 5555555 1111111 1181111", nullptr, "8888888 5555555 5522555 5555555 1122111 1181111",
     nullptr},
    {"rule 9 F 183 0: a wet point among dry points falls dry", [] { Fint(183) = 0; },
     "111113 111111 115111 111551 111111", nullptr, "111111 111111 111111 111551 111111", nullptr},
    {"rule 10 F 528 1: a dry point under water between wet points", [] { Fint(528) = 1; },
     "555555 555555 515155 555555 555555", "555555 555555 5.5#55 555555 555555",
     "555555 555555 525155 555555 555555", [] { EXPECT_EQ(unstruct2A[2][3], 2); }},
    {"rule 11 F 159 4th 2: the border follows the first inner line", [] { Fint(159, 4) = 2; },
     "111111 155551 157751 155551 111111", nullptr, "155555 555555 557755 555555 155555", nullptr},
    {"rule 12 F 64 114: a column mostly above water keeps one layer",
     [] {
         // Column (3, 3) has two corners at -1 and two at 0.5, a mean depth of -0.25. Its wet
         // corners (2, 3) and (3, 3) drop from 5 levels to 2, which leaves one layer, while the
         // dry corners stay at 1.
         Fint(64) = 114;
         activeij[3][3] = 4;
     },
     "555555 511555 555555 555555 555555", "555555 5##555 555555 555555 555555",
     "555555 511555 522555 555555 555555", nullptr},
    {"rule 13 F 488: regular levels never exceed the counts",
     [] {
         // 9 is above every count of the map, so each point has to be lowered to its own count. F
         // 488 needs no setting here because the fixture has already switched it on.
         for (int i = 1; i <= 6; ++i)
             for (int j = 1; j <= 5; ++j) unstruct2A[i][j] = 9;
     },
     "123455 555555 555555 555555 555551", nullptr, "123455 555555 555555 555555 555551",
     [] { EXPECT_EQ(pointMap(unstruct2A, {6, 5}), "123455 555555 555555 555555 555551"); }},
};

// GoogleTest finds this overload by argument lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be reported as raw bytes instead of its name.
void PrintTo(const AdjustCase& c, std::ostream* os) { *os << c.name; }

class LevelCountRules : public LevelCounts, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(LevelCountRules, GivesExpectedMap) {
    const AdjustCase& c = GetParam();
    const Extent e = extentOf(c.levels);
    Freal(94, 1) = D1;
    Freal(94, 2) = D2;
    Fint(183) = 2;  // isolated-point removal off unless the case wants it
    setPoints(nolevelsij, c.levels);
    if (c.depths)
        setDepths(c.depths);
    else
        setUniformDepth(e, 0.5);
    // Runs after the defaults and the maps, so a case can override both: rule 9 sets F 183 back to
    // 0, which would be lost if the default of 2 were assigned later.
    c.setup();
    adjustLevelCounts(2, e.w, 2, e.h);
    EXPECT_EQ(pointMap(nolevelsij, e), c.expected);
    if (c.check) c.check();
}

INSTANTIATE_TEST_SUITE_P(Rules, LevelCountRules, ::testing::ValuesIn(AdjustCases));

// F 183 is not set here. Point (3, 3) is dropped although the wet point (4, 4) touches it
// diagonally, so a diagonal neighbour doesn't save a point. Points (4, 4) and (5, 4) lie side by
// side and keep each other.
TEST_F(LevelCounts, DefaultsOnlyDropIsolatedWetPoints) {
    const Extent e{6, 5};
    setPoints(nolevelsij, "111111 111111 115111 111551 111111");
    setUniformDepth(e, 0.5);
    adjustLevelCounts(2, e.w, 2, e.h);
    EXPECT_EQ(pointMap(nolevelsij, e), "111111 111111 111111 111551 111111");
}

// ----------------------------------------------------- column-count rules

struct ColumnCase {
    const char* name;
    void (*setup)();      // options and extra arrays, after the maps are set
    const char* levels;   // nullptr: every point wet (5 levels)
    const char* depths;   // point map; nullptr: 0.5 everywhere
    const char* cells;    // activeij of the block's columns
    // The cells after the correction, in the same layout as the input. Rules that change depths or
    // point counts may leave the cells equal to the input; their effect is then tested by the
    // check function.
    const char* expected;
    void (*check)();
};

// Narrow passage between columns (3, 2) with 2 cells and (3, 3) with 1 cell;
// the side points are (2, 2) and (3, 2), the first wet, the second dry.
constexpr const char* PassageLevels = "11111 12111 11111 11111";
// Column (3, 2) has corners of 0.8, 0.8, 0.005 and 0.005, a mean of 0.4025 and a quarter of
// 0.100625. Column (3, 3) has 0.4 in place of 0.8: mean 0.2025, quarter 0.050625.
constexpr const char* PassageDepths = "58855 5..55 54455 55555";
constexpr const char* PassageCells = "0200 0100 0000";

// Both side points start at 0.005, below each target depth of the options: 0.008 for 0.8 * D1,
// 0.02 for 2 * D1 and 0.1 for D2. A side point that still reads 0.005 was therefore not deepened,
// as the dry point (3, 2) under option 8.
void expectPassageDepths(double first, double second) {
    EXPECT_NEAR(depthAt(2, 2), first, 1e-12);
    EXPECT_NEAR(depthAt(3, 2), second, 1e-12);
}

void setRoughness() {
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 4; ++j) {
            // Gives each column an entry of its own, since j stays below 10: column (3, 3) uses
            // entry 33 and column (5, 4) entry 54. One roughness can then be changed without
            // touching the other columns.
            pointbed[i][j] = 10 * i + j;
            Broughness[10 * i + j] = 0.01;
        }
    // The maps that use this have a depth of 0.1 everywhere, far above the common roughness of
    // 0.01 and far below 1.1, so this column falls and the others stay.
    Broughness[33] = 1.1;  // column (3, 3)
}

const ColumnCase ColumnCases[] = {
    {"rule 1 F 64 111: corner depths summing below zero", [] { Fint(64) = 111; }, nullptr,
     "55555 55555 555#5 555#5", "1111 1111 1111", "1111 1111 1100", nullptr},
    {"rule 1 F 64 113", [] { Fint(64) = 113; }, nullptr, "55555 55555 555#5 555#5", "1111 1111 1111",
     "1111 1111 1100", nullptr},
    {"rule 2 F 64 112: mean depth below F 162",
     [] {
         // Columns (4, 3) and (5, 3) have one corner at -1 and three at 0.5. The sum 0.5 is
         // positive, so option 111 keeps them, but the mean 0.125 is below the 0.3 set here.
         // Columns (4, 4) and (5, 4) have two corners at -1 and go under both options.
         Fint(64) = 112;
         Freal(162) = 0.3;
     },
     nullptr, "55555 55555 555#5 555#5", "1111 1111 1111", "1111 1100 1100", nullptr},
    {"rule 3 F 380 1: a diagonal above the water", [] { Fint(380) = 1; }, nullptr, "55555 55#55 55##5 5#555",
     "1111 1111 1111", "1111 1101 1011", nullptr},
    {"rule 3 F 380 2: shallow against the roughness",
     [] {
         Fint(380) = 2;
         // The same input with Iter = 1 keeps its columns in the next case, so the rule starts
         // with the second iteration.
         Iter = 2;
         setRoughness();
     },
     nullptr, "11111 11111 11111 11111", "1111 1111 1111", "1111 1011 1111", nullptr},
    {"rule 3 F 380 2: not in the first iteration",
     [] {
         Fint(380) = 2;
         Iter = 1;
         setRoughness();
     },
     nullptr, "11111 11111 11111 11111", "1111 1111 1111", "1111 1111 1111", nullptr},
    {"rule 3 F 380 2: no roughness and no grains remove nothing",
     [] {
         // Depth, roughness and grain size are all zero here. A limit of zero must not remove a
         // column of zero depth, so the comparison has to be strict.
         Fint(380) = 2;
         Iter = 2;
     },
     nullptr, "00000 00000 00000 00000", "1111 1111 1111", "1111 1111 1111", nullptr},
    {"rule 3 F 380 3: mean depth against the roughness",
     [] {
         // Iter keeps the 0 of the fixture and column (3, 3) still goes, so unlike option 2 this
         // one doesn't wait for a later iteration.
         Fint(380) = 3;
         setRoughness();
     },
     nullptr, "11111 11111 11111 11111", "1111 1111 1111", "1111 1011 1111", nullptr},
    {"rule 3 F 380 3: three grain diameters of the finest fraction",
     [] {
         Fint(380) = 3;
         // No roughness is given, so the grains alone decide. Three times the 0.5 of the second
         // fraction is 1.5, well above the depth of 0.1, and all twelve columns go.
         nfractions = 2;
         Diameter[1] = 0.6;
         Diameter[2] = 0.5;
     },
     nullptr, "11111 11111 11111 11111", "1111 1111 1111", "0000 0000 0000", nullptr},
    {"rule 3 F 380 4: mean depth below the dry limit", [] { Fint(380) = 4; }, nullptr, "55555 5...5 5...5 55555",
     "1111 1111 1111", "1111 1001 1111", nullptr},
    {"rule 3 F 380 6: shallow column limits its deep corner", [] { Fint(380) = 6; }, nullptr,
     "..... ..... ..5.. .....", "1111 1111 1111", "1111 1111 1111",
     [] {
         // The deep corner is raised from 0.5 to the dry limit, while a corner already below that
         // limit keeps its 0.005. No column loses its cell.
         EXPECT_NEAR(depthAt(3, 3), D1, 1e-12);
         EXPECT_NEAR(depthAt(2, 2), 0.005, 1e-12);
     }},
    {"rule 3 F 380 7: negative mean depth", [] { Fint(380) = 7; }, nullptr, "55555 55555 555#5 555#5",
     "1111 1111 1111", "1111 1111 1100", nullptr},
    {"rule 3 F 380 8: positive depths below the dry limit", [] { Fint(380) = 8; }, nullptr,
     "55555 5#.55 5#.55 55555", "1111 1111 1111", "1111 1011 1111", nullptr},
    // Column (3, 5) is a dry tip and isolated, (5, 5) a dry tip joined to
    // (6, 5), which rests on the wet pair (6, 4) - (7, 4).
    {"rule 4 F 159 4th 5: dry tips, then isolated columns", [] { Fint(159, 4) = 5; },
     "1111111 1111111 1111155 1151155 1111511 1111111", nullptr, "000000 000000 000011 010110 000000",
     "000000 000000 000011 000010 000000", nullptr},
    {"rule 5 F 159 1st 1: a dead end goes", [] { Fint(159, 1) = 1; }, nullptr, "555555 555555 555555 555555 555555",
     "11000 11100 00000 00000", "11000 11000 00000 00000", nullptr},
    {"rule 6 F 159 4th 1: isolated columns only", [] { Fint(159, 4) = 1; },
     "1111111 1111111 1111155 1151155 1111511 1111111", nullptr, "000000 000000 000011 010110 000000",
     "000000 000000 000011 000110 000000", nullptr},
    {"rule 7 F 159 2nd 1", [] { Fint(159, 2) = 1; }, PassageLevels, PassageDepths, PassageCells, PassageCells,
     [] { expectPassageDepths(0.8 * D1, 0.8 * D1); }},
    {"rule 7 F 159 2nd 4", [] { Fint(159, 2) = 4; }, PassageLevels, PassageDepths, PassageCells, PassageCells,
     [] { expectPassageDepths(2 * D1, 2 * D1); }},
    // Quarter mean depths: 0.100625 of (3, 2), 0.050625 of (3, 3); only the
    // one-cell end column (3, 3) raises the target under option 5.
    {"rule 7 F 159 2nd 5", [] { Fint(159, 2) = 5; }, PassageLevels, PassageDepths, PassageCells, PassageCells,
     [] { expectPassageDepths(0.050625, 0.050625); }},
    {"rule 7 F 159 2nd 6", [] { Fint(159, 2) = 6; }, PassageLevels, PassageDepths, PassageCells, PassageCells,
     [] { expectPassageDepths(0.100625, 0.100625); }},
    {"rule 7 F 159 2nd 7", [] { Fint(159, 2) = 7; }, PassageLevels, PassageDepths, PassageCells, PassageCells,
     [] { expectPassageDepths(D2, D2); }},
    {"rule 7 F 159 2nd 8: only wet side points", [] { Fint(159, 2) = 8; }, PassageLevels, PassageDepths,
     PassageCells, PassageCells, [] { expectPassageDepths(D2, 0.005); }},
    {"rule 8 F 159 5th 1: wet corners get the shallow depth", [] { Fint(159, 5) = 1; }, "11111 11111 11211 11111",
     "..... ..... ..... .....", "0000 0100 0000", "0000 0100 0000",
     [] {
         // Point (3, 3) is the one corner with more than one level, so it alone is deepened to D2.
         // The dry corners of the same column stay at 0.005.
         EXPECT_NEAR(depthAt(3, 3), D2, 1e-12);
         EXPECT_NEAR(depthAt(2, 2), 0.005, 1e-12);
     }},
    {"rule 9 F 391: a deep corner sticking out is cut", [] { Fint(391) = 1; }, "22222 22222 22422 22244", nullptr,
     "0000 0300 0003", "0000 0100 0003",
     [] {
         // The point count must follow the cut: point (3, 3) goes from 4 to 2 levels as column (3,
         // 3) goes from 3 cells to 1, which keeps the cells at one fewer than the deepest corner.
         EXPECT_EQ(pointMap(nolevelsij, {5, 4}), "22222 22222 22222 22244");
     }},
    {"rule 10 F 430: no new column next to columns without cells before",
     [] {
         Fint(430) = 1;
         // Only the first row of columns had cells before. The row j = 3 touches it and stays, the
         // inner columns 3 to 5 of row j = 4 don't and are removed, and the border columns stay in
         // any case.
         for (int i = 2; i <= 6; ++i) markij[i][2] = 1;
     },
     nullptr, "555555 555555 555555 555555 555555", "11111 11111 11111 11111", "11111 11111 10001 11111", nullptr},
    {"rule 11 F 529 1: new shallow columns",
     [] {
         Fint(529) = 1;
         // Columns i = 2 and 3 have a mean of 0.005 and column i = 4 one of (0.005 + 0.5) / 2 =
         // 0.2525, all below 0.3, while i = 5 has 0.5. Column (2, 3) is just as shallow but had
         // cells before, and so it stays.
         Freal(162) = 0.3;
         markij[2][3] = 1;
     },
     nullptr, "...55 ...55 ...55 ...55", "1111 1111 1111", "0001 1001 0001", nullptr},
    {"rule 12 F 495: mean depth below its second value",
     [] {
         Fint(495, 1) = 1;
         // The same depths as in the case before, but with this limit the mean of 0.2525 at i = 4
         // passes, and the columns i = 2 and 3 with 0.005 go.
         Freal(495, 2) = 0.1;
     },
     nullptr, "...55 ...55 ...55 ...55", "1111 1111 1111", "0011 0011 0011", nullptr},
};

void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

class ColumnCountRules : public LevelCounts, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(ColumnCountRules, GivesExpectedMap) {
    const ColumnCase& c = GetParam();
    // The size comes from whichever map is present, so a case has to give levels or depths; with
    // both null, rowsOf would read a null string.
    const Extent e = extentOf(c.depths ? c.depths : c.levels);
    Freal(94, 1) = D1;
    Freal(94, 2) = D2;
    Fint(159, 1) = 0;  // the default removals off unless the case wants them
    Fint(159, 4) = 0;
    if (c.levels)
        setPoints(nolevelsij, c.levels);
    else
        fillPoints(nolevelsij, e, 5);
    if (c.depths)
        setDepths(c.depths);
    else
        setUniformDepth(e, 0.5);
    // The cells come from the map and are not derived from the point counts, so a case may combine
    // cells and counts freely. This runs before setup, which can still change them.
    setColumns(activeij, c.cells);
    c.setup();
    correctColumnCells(2, e.w, 2, e.h);
    EXPECT_EQ(columnMap(activeij, e), c.expected);
    if (c.check) c.check();
}

INSTANTIATE_TEST_SUITE_P(Rules, ColumnCountRules, ::testing::ValuesIn(ColumnCases));

// F 380 5: the surface of a new wet column is levelled around its deepest
// corner; the other columns and a column without a wet corner keep theirs.
TEST_F(LevelCounts, NewColumnSurfaceIsLevelledAroundDeepestCorner) {
    // The two removals of F 159 are switched off so that the cells stay as set and surface levels
    // are the only thing that can change.
    Fint(380) = 5;
    Fint(159, 1) = 0;
    Fint(159, 4) = 0;
    const Extent e{6, 5};
    for (int i = 0; i <= 7; ++i)
        for (int j = 0; j <= 6; ++j) {
            Xgrid[i][j] = 3.0 * i;
            Ygrid[i][j] = 4.0 * j;  // diagonal 5 m: levels within 0.1 m
        }
    setUniformDepth(e, 1.0);
    fillPoints(nolevelsij, e, 5);
    setColumns(activeij, "11111 11111 11111 11111");
    setColumns(markij, "11111 10111 11110 11111");  // new columns (3, 3) and (6, 4)
    // Column (3, 3): corners (2, 2), (3, 2), (3, 3), (2, 3).
    zval[2][2][nk] = 9.0, zval[2][2][1] = 11.0;  // above water: never the reference
    zval[3][2][nk] = 9.5, zval[3][2][1] = 8.5;
    zval[3][3][nk] = 10.0, zval[3][3][1] = 9.0;
    zval[2][3][nk] = 10.5, zval[2][3][1] = 9.0;  // deepest: 1.5 m
    // Column (6, 4): no corner under water.
    for (int i : {5, 6})
        for (int j : {3, 4}) zval[i][j][nk] = 9.0 + 0.5 * i + 0.2 * j, zval[i][j][1] = 14.0;
    // Surface 9 + 2.5 + 0.8 = 12.3 under a bed at 14. The four corners of this column range from
    // 12.1 to 12.8, more than the 0.1 allowed, so levelling them by mistake would move at least
    // one.
    const double before54 = zval[5][4][nk];
    correctColumnCells(2, e.w, 2, e.h);
    EXPECT_NEAR(zval[2][3][nk], 10.5, 1e-12);
    // The reference level 10.5 less 0.1. The limit follows from the 5 m diagonal for every corner,
    // although this point is 3 m from the reference and (2, 2) is 4 m from it. All three lie
    // lower, so they are lifted to the edge of the allowed range.
    EXPECT_NEAR(zval[3][3][nk], 10.4, 1e-12);
    EXPECT_NEAR(zval[3][2][nk], 10.4, 1e-12);
    EXPECT_NEAR(zval[2][2][nk], 10.4, 1e-12);
    EXPECT_DOUBLE_EQ(zval[5][4][nk], before54);
    EXPECT_NEAR(zval[4][4][nk], Water, 1e-12);  // a corner of old columns only
    EXPECT_EQ(columnMap(activeij, e), "11111 11111 11111 11111");
}

// -------------------------------------------------------- default removals

// A wet rectangle of columns i = 2..5, j = 2..6 and every point of it wet;
// columns outside it have no cells.
void wetRectangle() {
    // The points start one lower than the columns because column (2, 2) has its first corner at
    // (1, 1).
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 6; ++j) nolevelsij[i][j] = 5;
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 6; ++j) activeij[i][j] = 1;
}

// Call this after wetRectangle. A strip from i = 6 shares the points (5, j - 1) and (5, j) with
// the rectangle and sets them from 5 to 3 levels; the other order would give them 5 again.
void wetStrip(int ifirst, int ilast, int j) {
    for (int i = ifirst; i <= ilast; ++i) {
        activeij[i][j] = 1;
        nolevelsij[i - 1][j - 1] = nolevelsij[i][j - 1] = nolevelsij[i][j] = nolevelsij[i - 1][j] = 3;
    }
}

TEST_F(LevelCounts, StripIsEatenFromItsFreeEndThirtyColumnsAtMost) {
    // Every point is made dry first, including a ring around the block of points 1 .. 51 by 1 ..
    // 8, so that the shapes drawn below have clear edges.
    for (int i = 0; i <= 52; ++i)
        for (int j = 0; j <= 8; ++j) nolevelsij[i][j] = 1;
    setUniformDepth({51, 8}, 0.5);
    wetRectangle();
    wetStrip(6, 45, 4);  // 40 columns, free at i = 45
    correctColumnCells(2, 51, 2, 8);
    for (int i = 6; i <= 15; ++i) EXPECT_EQ(activeij[i][4], 1) << i;
    // The free end at i = 45 loses 30 columns, 45 down to 16, which leaves the ten from 6 to 15
    // joined to the rectangle.
    for (int i = 16; i <= 45; ++i) EXPECT_EQ(activeij[i][4], 0) << i;
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 6; ++j) EXPECT_EQ(activeij[i][j], 1) << i << "," << j;
}

TEST_F(LevelCounts, FreeStripVanishesAndCornerJoinedColumnGoes) {
    for (int i = 0; i <= 52; ++i)
        for (int j = 0; j <= 8; ++j) nolevelsij[i][j] = 1;
    setUniformDepth({51, 8}, 0.5);
    wetRectangle();
    // Eleven columns with both ends free, fewer than the limit of thirty, so nothing of the strip
    // remains.
    wetStrip(20, 30, 4);
    // Column (6, 7) touches the rectangle only at its corner point (5, 6).
    activeij[6][7] = 1;
    // Point (5, 6) is also the last corner of the rectangle, so the two shapes share a wet point
    // but no side. That is not enough to keep the column, and its removal must leave column (5, 6)
    // as it is.
    nolevelsij[5][6] = nolevelsij[6][6] = nolevelsij[6][7] = nolevelsij[5][7] = 3;
    correctColumnCells(2, 51, 2, 8);
    for (int i = 20; i <= 30; ++i) EXPECT_EQ(activeij[i][4], 0) << i;
    EXPECT_EQ(activeij[6][7], 0);
    EXPECT_EQ(activeij[5][6], 1);
}

TEST_F(LevelCounts, BlockOneColumnWideInJKeepsItsColumns) {
    const Extent e{6, 3};
    fillPoints(nolevelsij, e, 5);
    setUniformDepth(e, 0.5);
    for (int i = 2; i <= 6; ++i) activeij[i][3] = 1;
    // With jstart = jend the single row is both borders of the block in j. It looks like the free
    // strip of the test before, which vanishes, so the border rows have to be left out of the
    // removal.
    correctColumnCells(2, 6, 3, 3);
    for (int i = 2; i <= 6; ++i) EXPECT_EQ(activeij[i][3], 1) << i;
}

// A dry pair across the line between two neighbouring blocks is left alone:
// a block never opens the points of the block next to it.
TEST_F(LevelCounts, PairsNeverReachIntoTheNextBlock) {
    // This option opens dry pairs between wet banks. Within one block the pair below, with wet
    // points at i = 5 and i = 8, would be opened as in rule 5.
    Fint(159, 2) = 2;
    Fint(183) = 2;
    Freal(94, 1) = D1;
    // Block A: points i = 1..6; block B: points i = 7..12; both j = 1..5.
    const Extent both{12, 5};
    fillPoints(nolevelsij, both, 5);
    setUniformDepth(both, 0.5);
    nolevelsij[6][3] = nolevelsij[7][3] = 1;
    setDepth(6, 3, -1.0);
    setDepth(7, 3, -1.0);
    // Only block A is corrected. Its points end at i = 6, so the second point of the pair, with
    // its bed depth, belongs to block B and must not be written.
    adjustLevelCounts(2, 6, 2, 5);
    EXPECT_EQ(nolevelsij[6][3], 1);
    EXPECT_EQ(nolevelsij[7][3], 1);
    EXPECT_DOUBLE_EQ(depthAt(7, 3), -1.0);
}

// A block whose rules would read outside the arrays is refused (in release
// builds left as it is).
TEST_F(LevelCounts, BlockOutsideTheBoundsIsRefused) {
    const Extent e{6, 5};
    setPoints(nolevelsij, "111111 111111 115111 111111 111111");
    setUniformDepth(e, 0.5);
    // With istart = 1 the first point would be i = 0 and its lower neighbour i = -1. In a debug
    // build the call runs and dies in a child process; in a release build it runs here and no
    // death is required.
    EXPECT_DEBUG_DEATH(adjustLevelCounts(1, e.w, 2, e.h), "");
    // The block ends at the last index ni, which leaves no room for the neighbours beyond its
    // border.
    EXPECT_DEBUG_DEATH(correctColumnCells(2, ni, 2, e.h), "");
    // An isolated wet point is what the default rules drop to 1, so the 5 shows that the refused
    // call did no work.
    EXPECT_EQ(nolevelsij[3][3], 5);
}
}  // namespace
