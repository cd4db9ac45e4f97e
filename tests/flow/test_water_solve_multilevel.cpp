// The multi-level flow driver on a box grid with its coarse levels: the main
// flow loop is replaced by an observer that sees each level's range and may
// change the coarse solution, so that the level order, the restriction and
// the prolongation can be checked exactly.
#include "core/flow/flow_drivers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Solve {
    int level, block, cellFirst, cellLast, faceFirst, faceLast, iter;
};
std::vector<Solve> Solves;
std::function<void()> OnSolve;  // what the flow loop does to the fields

void observeSolve() {
    Solves.push_back({CurrentLevel, BlockID, CellFirst, CellLast, FaceFirst, FaceLast, Iter.load()});
    if (OnSolve) OnSolve();
}

double* field(int n) {
    double* const fields[6] = {Cxvel, Cyvel, Czvel, Cpres, Ckinen, Cepsilon};
    return fields[n];
}

// The cells of a level-2 cell's column, from the bottom.
std::vector<int> column(int coarse) {
    std::vector<int> cells;
    for (int c = F152list[coarse][1]; c > 0; c = Ccellt[c]) cells.push_back(c);
    return cells;
}

class MultiLevelTest : public CaseFolderTest {
protected:
    BoxGridShape spec;
    int gridCells = 0;

    void SetUp() override {
        CaseFolderTest::SetUp();
        Solves.clear();
        OnSolve = nullptr;
        setWaterSolveObserver(observeSolve);
    }
    void TearDown() override {
        setWaterSolveObserver(nullptr);
        OnSolve = nullptr;
        Iter = 0;
        CaseFolderTest::TearDown();
    }
    // A 4 x 4 column box of nz cells per column with F 152 levels (level 3:
    // 2 x 2 cells, level 4: one), fields varying from cell to cell.
    void build(int levels, int nz = 3) {
        resetCaseState();
        Fint(152) = levels;
        spec = BoxGridShape{};
        spec.nx1 = 4;
        spec.ny = 4;
        spec.nz = nz;
        buildBoxGrid(spec);
        gridCells = NoCells;
        NoCellsGenerated = NoCells;
        NoSurfacesGenerated = NoSurfaces;
        NoBlocksGenerated = NoBlocks;
        Kint(1, 1) = 1;
        FlowInitialized = 1;
        Freal(138) = 1e-6;
        for (int c = 1; c <= gridCells; ++c)
            for (int n = 0; n < 6; ++n) field(n)[c] = 0.01 * (n + 1) + 0.001 * ((7 * c + 3 * n) % 11);
    }
    const BlockRecord& level(int L) const { return BlockTable[NoBlocks - Fint(152) + L]; }
};

// Each round solves the levels from the coarsest down, each on its record's
// cells and faces; the grid itself from cell and face 1. The levels are built
// once.
TEST_F(MultiLevelTest, LevelsCoarsestFirstOnTheirRanges) {
    build(3);
    Kint(1, 1) = 2;
    ASSERT_EQ(WaterSolveMultiLevel(), 0);
    ASSERT_EQ(NoBlocks, 3);
    EXPECT_EQ(BlockTable[2].derived, 2);
    EXPECT_EQ(BlockTable[3].derived, 3);
    EXPECT_EQ(BlockTable[2].cellend - BlockTable[2].cellstart + 1, 16);  // one per column
    EXPECT_EQ(BlockTable[3].cellend - BlockTable[3].cellstart + 1, 4);
    ASSERT_EQ(Solves.size(), 6u);
    for (int round = 1; round <= 2; ++round)
        for (int L = 3; L >= 1; --L) {
            const Solve& s = Solves[(round - 1) * 3 + (3 - L)];
            SCOPED_TRACE("round " + std::to_string(round) + " level " + std::to_string(L));
            const BlockRecord& b = BlockTable[L == 1 ? 1 : L];
            EXPECT_EQ(s.level, L);
            EXPECT_EQ(s.block, L);
            EXPECT_EQ(s.cellFirst, L == 1 ? 1 : b.cellstart);
            EXPECT_EQ(s.faceFirst, L == 1 ? 1 : b.surfstart);
            EXPECT_EQ(s.cellLast, b.cellend);
            EXPECT_EQ(s.faceLast, b.surfend);
            EXPECT_EQ(s.iter, round);
        }
    EXPECT_EQ(CurrentLevel, 1);
    EXPECT_EQ(CellLast, gridCells);

    const int cells = NoCells;
    Solves.clear();
    Kint(1, 1) = 1;
    WaterSolveMultiLevel();
    EXPECT_EQ(NoCells, cells);
    EXPECT_EQ(Solves.size(), 3u);
}

// Restriction: level 2 holds the column means, each further level a quarter
// of its four cells. Carried back unchanged, nothing moves on the grid.
TEST_F(MultiLevelTest, RestrictionAndUnchangedProlongation) {
    build(4);
    std::vector<std::vector<double>> before(6);
    for (int n = 0; n < 6; ++n) before[n].assign(field(n), field(n) + gridCells + 1);
    bool checked = false;
    OnSolve = [&] {
        if (checked) return;
        checked = true;  // the first solve, of the coarsest level: every level restricted
        for (int n = 0; n < 6; ++n) {
            const double* v = field(n);
            for (int c = level(2).cellstart; c <= level(2).cellend; ++c) {
                double sum = 0;
                const std::vector<int> cells = column(c);
                for (int f : cells) sum += v[f];
                EXPECT_NEAR(v[c], sum / cells.size(), 1e-15) << n << " " << c;
            }
            for (int L = 3; L <= 4; ++L)
                for (int c = level(L).cellstart; c <= level(L).cellend; ++c) {
                    double sum = 0;
                    for (int k = 1; k <= 4; ++k) sum += v[F152list[c][k]];
                    EXPECT_NEAR(v[c], 0.25 * sum, 1e-15) << n << " " << c;
                }
        }
    };
    WaterSolveMultiLevel();
    EXPECT_TRUE(checked);
    ASSERT_EQ(level(4).cellend - level(4).cellstart + 1, 1);
    for (int n = 0; n < 6; ++n)
        for (int c = 1; c <= gridCells; ++c) EXPECT_NEAR(field(n)[c], before[n][c], 1e-15) << n << " " << c;
}

// F 152 2: the coarse change of a column reaches every cell of the column
// alike; a column of one cell takes the whole change. Serial and on F 206
// threads alike.
TEST_F(MultiLevelTest, ColumnCorrection) {
    const struct {
        int nz, f206;
    } cases[] = {{3, 0}, {1, 0}, {3, 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE("nz " + std::to_string(k.nz) + " F 206 " + std::to_string(k.f206));
        build(2, k.nz);
        Fint(206) = k.f206;
        std::vector<std::vector<double>> before(6);
        for (int n = 0; n < 6; ++n) before[n].assign(field(n), field(n) + gridCells + 1);
        auto change = [](int n, int c) { return 0.001 * (n + 1) * (c % 5 + 1); };
        OnSolve = [&] {
            if (CurrentLevel != 2) return;
            for (int c = CellFirst; c <= CellLast; ++c)
                for (int n = 0; n < 6; ++n) field(n)[c] += change(n, c);
        };
        WaterSolveMultiLevel();
        for (int c = 1; c <= gridCells; ++c) {
            const int coarse = F152list[c][0];
            ASSERT_GE(coarse, level(2).cellstart);
            for (int n = 0; n < 6; ++n)
                EXPECT_NEAR(field(n)[c] - before[n][c], change(n, coarse), 1e-14) << n << " " << c;
        }
        if (k.nz == 1) {
            for (int c = level(2).cellstart; c <= level(2).cellend; ++c)
                EXPECT_DOUBLE_EQ(Cxvel[c], Cxvel[F152list[c][1]]);
        }
    }
}

// Later rounds carry only what the coarse solve changed: a coarse level with
// nothing to add leaves the grid level's own progress alone, and a coarse
// change made in the second round still arrives in full.
TEST_F(MultiLevelTest, LaterRoundsCarryTheCoarseChangeOnly) {
    build(2);
    Kint(1, 1) = 2;
    std::vector<double> fineAfterRound1;
    std::vector<double> fineBeforeRound2;
    OnSolve = [&] {
        if (CurrentLevel == 1 && Iter.load() == 1) {
            for (int c = 1; c <= gridCells; ++c) Cxvel[c] += 0.01 * (c % 3);  // the grid level's iterations
            fineAfterRound1.assign(Cxvel, Cxvel + gridCells + 1);
        }
        if (CurrentLevel == 2 && Iter.load() == 2) Cyvel[CellFirst] += 0.5;
        if (CurrentLevel == 1 && Iter.load() == 2) fineBeforeRound2.assign(Cyvel, Cyvel + gridCells + 1);
    };
    std::vector<double> v0(Cyvel, Cyvel + gridCells + 1);
    WaterSolveMultiLevel();
    ASSERT_EQ(fineBeforeRound2.size(), static_cast<size_t>(gridCells + 1));
    for (int c = 1; c <= gridCells; ++c) EXPECT_DOUBLE_EQ(Cxvel[c], fineAfterRound1[c]) << c;
    const int changed = level(2).cellstart;
    for (int c = 1; c <= gridCells; ++c)
        EXPECT_NEAR(fineBeforeRound2[c] - v0[c], F152list[c][0] == changed ? 0.5 : 0.0, 1e-14) << c;
}

// A coarse solution below the floors leaves k at F 138 and epsilon at 1e-15
// on the level below, and above them on the grid, from levels 2 and 3 alike.
TEST_F(MultiLevelTest, TurbulenceFloorsAfterACorrection) {
    for (int fromLevel : {2, 3}) {
        SCOPED_TRACE(fromLevel);
        build(3);
        static int lowered = 0;
        lowered = fromLevel;
        OnSolve = [] {
            if (CurrentLevel != lowered) return;
            for (int c = CellFirst; c <= CellLast; ++c) Ckinen[c] = Cepsilon[c] = -1.0;
        };
        WaterSolveMultiLevel();
        const int first = fromLevel == 2 ? 1 : level(2).cellstart;
        const int last = fromLevel == 2 ? gridCells : level(2).cellend;
        for (int c = first; c <= last; ++c) {
            EXPECT_EQ(Ckinen[c], 1e-6) << c;
            EXPECT_EQ(Cepsilon[c], 1e-15) << c;
        }
        for (int c = 1; c <= gridCells; ++c) {
            EXPECT_GE(Ckinen[c], 1e-6) << c;
            EXPECT_GE(Cepsilon[c], 1e-15) << c;
        }
    }
}

// Without a flow field the coarse levels start from what they hold.
TEST_F(MultiLevelTest, FirstRunWithoutAFlowFieldRestrictsNothing) {
    for (int initialised : {0, 1}) {
        SCOPED_TRACE(initialised);
        build(3);
        FlowInitialized = initialised;
        for (int c = gridCells + 1; c < MaxCeller; ++c) Cxvel[c] = 7.0;
        double seen = 0;
        OnSolve = [&] {
            if (CurrentLevel == 3) seen = Cxvel[CellFirst];
        };
        WaterSolveMultiLevel();
        EXPECT_EQ(seen == 7.0, initialised == 0);
    }
}

// A sediment step: 20 rounds whatever K 1 says, Iter left alone, and the
// coarse level goes on from its own last solution.
TEST_F(MultiLevelTest, SedimentStepRoundsKeepTheCoarseSolution) {
    build(2);
    Fint(37) = 1;
    Kint(1, 1) = 3;
    Iter = 77;
    int rounds = 0;
    bool kept = true;
    double left = 0;
    OnSolve = [&] {
        if (CurrentLevel != 2) return;
        const int c = CellFirst;
        if (rounds > 0 && Cxvel[c] != left) kept = false;
        Cxvel[c] += 1.0;
        left = Cxvel[c];
        ++rounds;
    };
    WaterSolveMultiLevel();
    EXPECT_EQ(rounds, 20);
    EXPECT_EQ(Solves.size(), 40u);
    EXPECT_TRUE(kept);
    for (const Solve& s : Solves) EXPECT_EQ(s.iter, 77);
}

// One level is the grid alone; a grid without the levels F 152 names is not
// computed on; a diverged level ends the run.
TEST_F(MultiLevelTest, OneLevelMismatchedLevelsAndDivergence) {
    build(1);
    Kint(1, 1) = 2;
    EXPECT_EQ(WaterSolveMultiLevel(), 0);
    EXPECT_EQ(NoBlocks, 1);
    ASSERT_EQ(Solves.size(), 2u);
    EXPECT_EQ(Solves[0].cellLast, gridCells);

    build(3);
    WaterSolveMultiLevel();
    Solves.clear();
    Fint(152) = 4;
    EXPECT_EQ(WaterSolveMultiLevel(), FlowNoGrid);
    EXPECT_TRUE(Solves.empty());
    EXPECT_NE(log().find("Error: the grid levels at the end of the block table do not match F 152 4\n"),
              std::string::npos);

    build(3);
    Kint(1, 1) = 5;
    ErrorBreak = 0;
    OnSolve = [] { ErrorBreak = 1; };
    WaterSolveMultiLevel();
    EXPECT_EQ(Solves.size(), 1u);
    EXPECT_EQ(CurrentLevel, 1);
    EXPECT_EQ(CellFirst, 1);

    releaseCaseArrays();
    resetCaseState();
    EXPECT_EQ(WaterSolveMultiLevel(), FlowNoGrid);
}

}  // namespace
