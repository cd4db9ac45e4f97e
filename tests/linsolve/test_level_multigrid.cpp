// The multigrid starting field of the 2D level equation on box grids with
// their multigrid levels: the levels used, the kept starting guess and the
// pinned cells of the fixed-cells form, the north/south cut of F 468, the
// anchoring to the F 91 column and the reference columns without a cell.
#include "linsolve/level_fixture.h"

#include "core/linsolve/multigrid.h"

#include <vector>

namespace {

class LevelMultigrid : public LevelEquationTest {
protected:
    void buildLevels(int nx, int ny, int f168 = 6) {
        Fint(168) = f168;
        buildColumns(nx, ny);
        BlockTable[1].active = 1;
        buildMultigridLevels();
        ASSERT_GE(MGLevelCount, 2);
    }
    const BlockRecord& level(int l) const { return BlockTable[MGLevelRecord + l - 1]; }
    int cellsOf(int l) const { return level(l).cellend - level(l).cellstart + 1; }
    void pinnedLaplace() {
        laplace2D(true, [this](int c) { return linearField(iOf(c), jOf(c)); });
        for (int c : bottoms()) Cf[c] = Cap[c] > 1e15 ? linearField(iOf(c), jOf(c)) : 0.0;
    }
    // Marks the coarse cells' diagonals, to see which levels a pass writes.
    void markLevels() {
        for (int l = 1; l < MGLevelCount; ++l)
            for (int C = level(l).cellstart; C <= level(l).cellend; ++C) Cap[C] = -1.0;
    }
    bool written(int l) const { return Cap[level(l).cellstart] != -1.0; }
};

TEST_F(LevelMultigrid, LevelsUsedOnTheFlume) {
    buildLevels(20, 5);
    ASSERT_EQ(MGLevelCount, 6);
    const int sizes[] = {100, 30, 10, 3, 2};
    for (int l = 1; l <= 5; ++l) ASSERT_EQ(cellsOf(l), sizes[l - 1]) << l;
    struct Case {
        int f168;
        int lastUsed;  // 0: no pass at all
    };
    for (const Case& k : {Case{6, 3}, Case{9, 3}, Case{5, 3}, Case{4, 3}, Case{3, 2}, Case{2, 1}, Case{1, 0}}) {
        SCOPED_TRACE(k.f168);
        Fint(168) = k.f168;
        pinnedLaplace();
        markLevels();
        std::vector<double> before(Cf, Cf + NoCells + 1);
        multigrid2D();
        for (int l = 1; l <= 5; ++l) EXPECT_EQ(written(l), l <= k.lastUsed) << l;
        if (k.lastUsed == 0) {
            for (int c : bottoms()) ASSERT_EQ(Cf[c], before[c]);
        }
        expectUpperCellsUntouched();
    }
}

TEST_F(LevelMultigrid, PassSavesSweepsAndKeepsTheSolution) {
    Fint(343) = 3;
    Fint(91, 1) = 2;
    Fint(91, 2) = 2;
    buildLevels(40, 24);
    Freal(345) = 1e-9;
    Fint(239, 2) = 20000;
    int sweeps[2];
    for (int f168 : {0, 6}) {
        Fint(168) = f168;
        pinnedLaplace();
        solve2DEquation(4);
        sweeps[f168 ? 1 : 0] = levelEquationSweeps();
        EXPECT_LT(maxError([this] {
                      std::vector<double> x(NoCells + 1, 0.0);
                      for (int c : bottoms()) x[c] = linearField(iOf(c), jOf(c));
                      return x;
                  }()),
                  1e-5);
    }
    EXPECT_LT(sweeps[1], sweeps[0]);
}

TEST_F(LevelMultigrid, FixedCellsKeepTheStartingGuess) {
    buildLevels(8, 6, 2);  // level 1 only
    const std::vector<double> x = unevenWithSolution();
    for (int c : bottoms()) Cf[c] = x[c];
    multigrid2DFixedCells();
    EXPECT_LT(maxError(x), 1e-12);
    // The plain form starts level 1 from 0: one sweep does not get there.
    multigrid2D();
    EXPECT_GT(maxError(x), 0.1);
    expectUpperCellsUntouched();
}

TEST_F(LevelMultigrid, PinnedColumnEntersLevelOneWithoutItsSource) {
    buildLevels(8, 6);
    pinnedLaplace();
    multigrid2DFixedCells();
    const BlockRecord& one = level(1);
    int pinned = 0;
    for (int C = one.cellstart; C <= one.cellend; ++C) {
        const int c = MGLink[C].child1;
        if (Cap[c] > 1e15) {
            ++pinned;
            EXPECT_EQ(Csource[C], 0.0);
            EXPECT_EQ(Cap[C], Caw[c] + Cae[c] + Can[c] + Cas[c]);
        } else {
            EXPECT_EQ(Cap[C], Cap[c]);
        }
    }
    EXPECT_EQ(pinned, 2 * 8 + 2 * 4);
}

TEST_F(LevelMultigrid, CoarseLevelsAboveF468LoseNorthAndSouth) {
    buildLevels(20, 16);
    ASSERT_GE(MGLevelCount, 5);
    Fint(468) = 1;  // levels 3 and up
    pinnedLaplace();
    multigrid2DFixedCells();
    for (int l = 2; l <= 3; ++l) {
        double ns = 0.0, ew = 0.0, minCap = 1e300;
        for (int C = level(l).cellstart; C <= level(l).cellend; ++C) {
            ns += Can[C] + Cas[C];
            ew += Cae[C] + Caw[C];
            minCap = std::min(minCap, Cap[C]);
        }
        EXPECT_EQ(ns == 0.0, l == 3) << l;
        EXPECT_GT(ew, 0.0) << l;
        EXPECT_GT(minCap, 0.0) << l;
    }
}

TEST_F(LevelMultigrid, ReferenceColumnAnchorsEveryLevel) {
    Fint(343) = 3;
    buildLevels(16, 8);  // levels of 128, 32, 8, 2 cells: levels 1 and 2 are used
    // The reference column on the east edge: no east coupling on any level.
    Fint(91, 1) = BlockTable[1].iend;
    Fint(91, 2) = 5;
    const int R = bottomAt(Fint(91, 1), Fint(91, 2));
    pinnedLaplace();
    std::vector<int> eastBefore(Ccelle, Ccelle + NoCells + 2000);
    // Without F 343 3 nothing is tied.
    Fint(343) = 2;
    multigrid2DFixedCells();
    for (int c = 0; c < NoCells + 2000; ++c) ASSERT_EQ(Ccelle[c], eastBefore[c]) << c;
    Fint(343) = 3;
    multigrid2DFixedCells();
    int tied = 0;
    for (int A = MGLink[R].parent; A > 0; A = MGLink[A].parent) {
        if (Ccelle[A] != R) continue;
        ++tied;
        EXPECT_EQ(Cae[A], Caw[A]);
        EXPECT_GT(Caw[A], 0.0);
    }
    EXPECT_GE(tied, 2);
    // Only cells on R's path were tied.
    for (int C = level(1).cellstart; C <= level(MGLevelCount - 1).cellend; ++C) {
        if (Ccelle[C] == eastBefore[C]) continue;
        bool onPath = false;
        for (int A = MGLink[R].parent; A > 0; A = MGLink[A].parent) onPath = onPath || A == C;
        EXPECT_TRUE(onPath) << C;
    }
}

TEST_F(LevelMultigrid, ReferenceColumnWithoutACellSkipsTheAnchoring) {
    Fint(343) = 3;
    buildLevels(12, 8);
    struct Case {
        const char* name;
        int i, j;
        bool dry;
    };
    const Case cases[] = {
        {"outside the grid", -5, 3, false},
        {"beyond ni", ni + 2, 3, false},
        {"beyond nj", 4, nj + 2, false},
        {"dry column", 4, 3, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(91, 1) = k.i;
        Fint(91, 2) = k.j;
        pinnedLaplace();
        const double saved = zval[4][3][0];
        if (k.dry) zval[4][3][0] = 0;
        std::vector<int> eastBefore(Ccelle, Ccelle + NoCells + 2000);
        multigrid2DFixedCells();
        if (k.dry) zval[4][3][0] = saved;
        for (int c = 0; c < NoCells + 2000; ++c) ASSERT_EQ(Ccelle[c], eastBefore[c]) << c;
        for (int c : bottoms()) ASSERT_TRUE(std::isfinite(Cf[c])) << c;
    }
    // One warning per run, naming the first column met.
    EXPECT_EQ(logCount("has no cell, no anchoring in the 2D multigrid pass\n"), 1);
    EXPECT_TRUE(logHas("Warning: F 91 reference column (-5,3) has no cell, no anchoring in the 2D multigrid pass\n"));
}

}  // namespace
