// The line corrections of the level equation of block 1: the line levels,
// the 1D line solution written to every column of a line, lines without
// cells, and the block correction along the i lines.
#include "linsolve/level_fixture.h"

#include <vector>

namespace {

class LineCorrection : public LevelEquationTest {};

TEST_F(LineCorrection, LineLevelsHalveTheLines) {
    struct Case {
        int lines;
        std::vector<int> coarse;  // lines per coarse level
    };
    const Case cases[] = {
        {7, {3}}, {10, {5, 2}}, {20, {10, 5, 2}}, {100, {50, 25, 12, 6, 3}}, {2, {1}}, {1, {}}, {5000, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines);
        LineLevelRange levels[11];
        const int n = lineLevelRanges(2, k.lines + 1, levels, 11);
        if (k.lines == 5000) {
            EXPECT_EQ(n, 11);  // the grid lines and ten coarse levels at most
            continue;
        }
        ASSERT_EQ(n, static_cast<int>(k.coarse.size()) + 1);
        EXPECT_EQ(levels[0].first, 2);
        EXPECT_EQ(levels[0].last, k.lines + 1);
        for (int l = 1; l < n; ++l) {
            EXPECT_EQ(levels[l].first, levels[l - 1].last + 1);
            EXPECT_EQ(levels[l].last - levels[l].first + 1, k.coarse[l - 1]);
        }
    }
}

TEST_F(LineCorrection, LevelFieldStaysLevel) {
    // The first line pinned, the others free (no outflow across the last)
    // and a level field: every line level, the three-line groups of odd
    // levels included, keeps the level.
    for (int lines : {7, 10, 20, 13}) {
        SCOPED_TRACE(lines);
        resetCaseState();
        buildColumns(lines, 3);
        const BlockRecord& r = BlockTable[1];
        laplace2D(false, nullptr);
        for (int c : bottoms()) {
            Cf[c] = 4.5;
            if (iOf(c) == r.istart) {
                Cap[c] = 1e20;
                Csource[c] = 1e20 * 4.5;
            }
        }
        lineCorrectionLevels();
        for (int c : bottoms()) ASSERT_NEAR(Cf[c], 4.5, 1e-9) << c;
        expectUpperCellsUntouched();
    }
}

TEST_F(LineCorrection, LinesTakeOneValueAndShortenTheSolve) {
    buildColumns(60, 4);
    const BlockRecord& r = BlockTable[1];
    // A flume: first line pinned at 10, last at 4, walls along j.
    auto assemble = [&] {
        laplace2D(false, nullptr);
        for (int c : bottoms()) {
            Cf[c] = 0.3 * std::sin(0.2 * c);
            const double v = iOf(c) == r.istart ? 10.0 : 4.0;
            if (iOf(c) == r.istart || iOf(c) == r.iend) {
                Cap[c] = 1e20;
                Csource[c] = 1e20 * v;
            }
        }
    };
    auto exact = [&](int c) { return 10.0 - 6.0 * (iOf(c) - r.istart) / (r.iend - r.istart); };
    assemble();
    lineCorrectionLevels();
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart + 1; j <= r.jend; ++j) ASSERT_EQ(Cf[bottomAt(i, j)], Cf[bottomAt(i, r.jstart)]);
    // The line solution is a far better start than the field it replaced
    // (10 m off at the inflow).
    for (int c : bottoms()) ASSERT_NEAR(Cf[c], exact(c), 1.0) << c;
    Freal(345) = 1e-9;
    Fint(239, 2) = 100000;
    int sweeps[2];
    for (int pre = 0; pre < 2; ++pre) {
        assemble();
        if (pre) lineCorrectionLevels();
        solve2DEquation(4);
        sweeps[pre] = levelEquationSweeps();
        for (int c : bottoms()) ASSERT_NEAR(Cf[c], exact(c), 1e-4) << c;
    }
    EXPECT_LT(sweeps[1], sweeps[0]);
    expectUpperCellsUntouched();
}

TEST_F(LineCorrection, LineWithoutCellsIsLeftAlone) {
    buildColumns(7, 3);
    laplace2D(false, nullptr);
    const int dryLine = 5;
    std::vector<int> dry;
    for (int j = BlockTable[1].jstart; j <= BlockTable[1].jend; ++j) {
        dry.push_back(bottomAt(dryLine, j));
        zval[dryLine][j][0] = 0;
    }
    for (int c : bottoms()) Cf[c] = 2.0;
    for (int c : dry) Cf[c] = 42.0;
    lineCorrectionLevels();
    for (int c : dry) EXPECT_EQ(Cf[c], 42.0);
    for (int c : bottoms()) ASSERT_TRUE(std::isfinite(Cf[c])) << c;
}

class BlockCorrection2D : public LevelEquationTest {
protected:
    void SetUp() override {
        LevelEquationTest::SetUp();
        Fint(343) = 2;  // CoupleA, CoupleB
    }
};

TEST_F(BlockCorrection2D, ZeroResidualsChangeNothing) {
    buildColumns(9, 4);
    const std::vector<double> x = unevenWithSolution();
    for (int c : bottoms()) Cf[c] = x[c];
    blockCorrection2D();
    EXPECT_LT(maxError(x), 1e-12);
    expectUpperCellsUntouched();
}

TEST_F(BlockCorrection2D, LineConstantErrorIsRemovedInOneCall) {
    buildColumns(9, 4);
    const std::vector<double> x = unevenWithSolution();
    for (int c : bottoms()) Cf[c] = x[c] + 0.7 * std::cos(1.1 * iOf(c));
    blockCorrection2D();
    EXPECT_LT(maxError(x), 1e-10);
}

TEST_F(BlockCorrection2D, PinnedLineGetsNoCorrection) {
    buildColumns(9, 4);
    const std::vector<double> x = unevenWithSolution();
    const int pinned = bottomAt(6, 3);
    Cap[pinned] = 1e20;
    Csource[pinned] = 1e20 * x[pinned];
    for (int c : bottoms()) Cf[c] = x[c] + 0.5;
    Cf[pinned] = x[pinned];
    std::vector<double> before(Cf, Cf + NoCells + 1);
    blockCorrection2D();
    for (int j = BlockTable[1].jstart; j <= BlockTable[1].jend; ++j) {
        const int c = bottomAt(6, j);
        EXPECT_NEAR(Cf[c], before[c], 1e-12) << j;
    }
    // Its neighbours' lines still move.
    EXPECT_GT(std::fabs(Cf[bottomAt(3, 3)] - before[bottomAt(3, 3)]), 0.1);
}

TEST_F(BlockCorrection2D, WithoutItsArraysNothingChangesWithOneWarning) {
    Fint(343) = 0;
    buildColumns(5, 3);
    ASSERT_EQ(CoupleA, nullptr);
    unevenWithSolution();
    for (int c : bottoms()) Cf[c] = 1.0;
    blockCorrection2D();
    blockCorrection2D();
    for (int c : bottoms()) EXPECT_EQ(Cf[c], 1.0);
    EXPECT_EQ(logCount("Warning: the block correction of the level equation needs F 343 = 2, not applied\n"), 1);
}

}  // namespace
