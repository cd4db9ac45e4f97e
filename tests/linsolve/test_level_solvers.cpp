// The point solver of the 2D level equation: convergence to the direct
// solution, the fixed sweep counts and orders of the nine-point variants and
// 42, the nine-point corners, the lower bounds, the blocks that take part,
// a bottom cell without a diagonal, and the diagnostic around the multigrid
// pass.
#include "linsolve/level_fixture.h"

#include "core/linsolve/multigrid.h"
#include "core/surface/surface_block_solver.h"

#include <vector>

namespace {

// Runs solve2DEquation on small box grids and compares the level field Cf in the bottom cells with
// a reference: the linear field, a direct solution, sweeps made by hand, a lower bound or the
// values before the call. The usual order is switches, buildColumns, coefficients, starting field,
// solve. Switches, coefficients and field are globals shared with the solver, so loops over
// variants assemble and reset the field again before the next solve. The two multigrid tests also
// mark block 1 active and build its levels before solving.
class LevelEquation2D : public LevelEquationTest {
protected:
    void SetUp() override {
        LevelEquationTest::SetUp();
        // Defaults for the tests that set no limits of their own. Variant 8 takes Fint(239, 1) as
        // its exact number of sweeps, so tests that need a converged field raise it.
        Fint(239, 1) = 50;
        Fint(239, 2) = 350;
        Freal(345) = 1e-5;
    }
    // Laplace with the edges pinned to the linear field and the interior at 0.
    void pinnedLaplace() {
        laplace2D(true, [this](int c) { return linearField(iOf(c), jOf(c)); });
        // Pinned cells are told from free ones by their huge diagonal. They start at their final
        // value, so only the interior has to converge.
        for (int c : bottoms()) Cf[c] = Cap[c] > 1e15 ? linearField(iOf(c), jOf(c)) : 0.0;
    }
    // Indexed by cell number like Cf, with 0 in the cells that are not bottom cells, so that it
    // can be passed to maxError.
    std::vector<double> linear() const {
        std::vector<double> x(NoCells + 1, 0.0);
        for (int c : bottoms()) x[c] = linearField(iOf(c), jOf(c));
        return x;
    }
    // Corner coefficients cleared (a five-point equation for the nine-point variants).
    void noCorners() {
        // Writes to the corner arrays, so a test must set Fint(36) = 8 before buildColumns to have
        // them.
        for (int c = 0; c <= NoCells; ++c) Caee[c] = Cass[c] = Cann[c] = Caww[c] = 0.0;
    }
};

TEST_F(LevelEquation2D, SolvedFieldStopsAfterOneSweep) {
    buildColumns(6, 5);
    pinnedLaplace();
    const std::vector<double> x = linear();
    // Starting on the solution leaves the first sweep nothing to change, so the stop test has to
    // end the solve there.
    for (int c : bottoms()) Cf[c] = x[c];
    solve2DEquation(4);
    EXPECT_EQ(levelEquationSweeps(), 1);
    EXPECT_LT(maxError(x), 1e-12);
    expectUpperCellsUntouched();
}

TEST_F(LevelEquation2D, PinnedLaplaceReachesTheLinearField) {
    Fint(36) = 8;  // the corner arrays exist
    Fint(351) = 1;
    buildColumns(8, 6);
    struct Case {
        int variant;
        bool bound;  // a Bsurfaceestimate far below the solution
    };
    for (const Case& k : {Case{4, false}, Case{43, true}, Case{8, false}, Case{83, true}}) {
        SCOPED_TRACE(k.variant);
        pinnedLaplace();
        noCorners();
        // A floor of -1000 never binds, so the bounded variants 43 and 83 have to reach the same
        // linear field as 4 and 8.
        for (int b = 0; b <= NoBedCells; ++b) Bsurfaceestimate[b] = -1000.0;
        // The stop limit is far tighter than the 1e-6 checked below, so a failure there points to
        // the equation solved and not to an early stop.
        Freal(345) = 1e-12;
        Fint(239, 1) = 2000;
        Fint(239, 2) = 5000;
        solve2DEquation(k.variant);
        EXPECT_LT(maxError(linear()), 1e-6);
        for (int c : bottoms()) {
            if (onEdge(c)) {
                ASSERT_NEAR(Cf[c], linearField(iOf(c), jOf(c)), 1e-12) << c;
            }
        }
        expectUpperCellsUntouched();
    }
}

TEST_F(LevelEquation2D, UnevenEquationsMatchTheirDirectSolution) {
    Fint(36) = 8;
    buildColumns(7, 5);
    struct Case {
        int variant;
        bool corners;
    };
    for (const Case& k : {Case{4, false}, Case{8, true}}) {
        SCOPED_TRACE(k.variant);
        laplace2D(true, [](int c) { return 1.0 + 0.1 * c; }, true);
        noCorners();
        for (int c : bottoms()) {
            Cf[c] = 0.0;
            // Pinned edge cells keep their diagonal and source; a new source here would move the
            // edge values.
            if (Cap[c] > 1e15) continue;
            Csource[c] = std::cos(0.3 * c);
            if (k.corners) {
                Caee[c] = 0.2;
                Caww[c] = 0.1;
                Cann[c] = 0.15;
                Cass[c] = 0.05;
                // The four corner coefficients add up to 0.2 + 0.1 + 0.15 + 0.05 = 0.5. Adding the
                // same to the diagonal keeps it as dominant as before, so the point sweeps still
                // converge.
                Cap[c] += 0.5;
            }
        }
        // Solved from the coefficients just assembled, with the corner terms included only for the
        // nine-point variant.
        const std::vector<double> x = directSolution(k.corners);
        Freal(345) = 1e-13;
        Fint(239, 1) = 3000;
        Fint(239, 2) = 10000;
        solve2DEquation(k.variant);
        EXPECT_LT(maxError(x), 1e-8);
    }
}

// The same order of point updates, as the variant's order is defined, made
// by hand; five-point updates.
void handSweep(const std::vector<std::pair<int, int>>& order) {
    for (const auto& [i, j] : order) {
        const int c = static_cast<int>(zval[i][j][0]);
        // Updates in place: a point reads the new values of neighbours that came earlier in the
        // list and the old values of the rest. The result after a few sweeps therefore depends on
        // the order, which is what the test using it checks.
        Cf[c] = (Cf[Ccelle[c]] * Cae[c] + Cf[Ccellw[c]] * Caw[c] + Cf[Ccelln[c]] * Can[c] + Cf[Ccells[c]] * Cas[c] +
                 Csource[c]) /
                Cap[c];
    }
}

TEST_F(LevelEquation2D, FixedSweepVariantsMakeExactlyTheirSweepsInTheirOrder) {
    Fint(36) = 8;
    buildColumns(4, 3);
    const BlockRecord& r = BlockTable[1];
    // One sweep of variant 8 is four passes over the block: i up with j up, i up with j down, i
    // down with j up, both down. One sweep of 42 takes the lines from the last i to the first,
    // each with j up and then down. On the 4 x 3 columns that makes 48 and 24 point updates.
    std::vector<std::pair<int, int>> fourOrders, lineOrder;
    for (int pass = 0; pass < 4; ++pass) {
        const bool iUp = pass < 2, jUp = pass % 2 == 0;
        for (int a = 0; a <= r.iend - r.istart; ++a)
            for (int b = 0; b <= r.jend - r.jstart; ++b)
                fourOrders.push_back({iUp ? r.istart + a : r.iend - a, jUp ? r.jstart + b : r.jend - b});
    }
    for (int i = r.iend; i >= r.istart; --i) {
        for (int j = r.jstart; j <= r.jend; ++j) lineOrder.push_back({i, j});
        for (int j = r.jend; j >= r.jstart; --j) lineOrder.push_back({i, j});
    }
    struct Case {
        int variant, f239;
        int sweeps;
        const std::vector<std::pair<int, int>>* order;
    };
    // Variant 8 makes as many sweeps as Fint(239, 1) says, while 42 makes 3 for a value of 7.
    const Case cases[] = {{8, 1, 1, &fourOrders}, {8, 5, 5, &fourOrders}, {42, 7, 3, &lineOrder}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.variant << " F 239 " << k.f239);
        laplace2D(true, [](int c) { return 0.3 * c; }, true);
        noCorners();
        std::vector<double> start(NoCells + 1, 0.0);
        // The start is kept because the sweeps by hand work on Cf itself; the solver must begin
        // from the same field.
        for (int c : bottoms()) start[c] = Cf[c] = Cap[c] > 1e15 ? Csource[c] / Cap[c] : 0.0;
        // Far from converged: a stop test would end after the first sweep.
        Freal(345) = 1e30;
        Fint(239, 1) = k.f239;
        for (int s = 0; s < k.sweeps; ++s) handSweep(*k.order);
        std::vector<double> expected(Cf, Cf + NoCells + 1);
        for (int c : bottoms()) Cf[c] = start[c];
        solve2DEquation(k.variant);
        EXPECT_EQ(levelEquationSweeps(), k.sweeps);
        // The solver may add the terms in another order than handSweep, so rounding differences
        // are allowed, relative to the value.
        for (int c : bottoms()) ASSERT_NEAR(Cf[c], expected[c], 1e-12 * (1 + std::fabs(expected[c]))) << c;
    }
}

TEST_F(LevelEquation2D, NinePointCornerTakesTheSecondChoiceThenCellZero) {
    Fint(36) = 8;
    Fint(239, 1) = 1;
    buildColumns(4, 4);
    // Every bottom cell keeps its value (Cap 1, source = value) except c.
    auto keepAll = [this] {
        noCorners();
        for (int c : bottoms()) {
            clearCell(c);
            // Values differ from cell to cell, so the value that arrives in c tells which cell was
            // read.
            Cf[c] = 10.0 + c;
            Cap[c] = 1.0;
            Csource[c] = Cf[c];
        }
    };
    struct Case {
        const char* name;
        int i, j;                 // the cell c
        double** corner;          // its one coefficient
        bool cutNorth, cutSouth;  // c's own neighbour on that side removed (a dry column there)
        int di, dj;               // where the corner value comes from (99: cell 0)
    };
    const Case cases[] = {
        {"NE first choice", 3, 3, &Caee, false, false, 1, 1},
        {"NE second choice", 3, 3, &Caee, true, false, 1, 1},
        {"SW second choice", 3, 3, &Caww, false, true, -1, -1},
        {"NE at the block corner", 5, 5, &Caee, false, false, 99, 99},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        keepAll();
        const int c = bottomAt(k.i, k.j);
        const int savedN = Ccelln[c], savedS = Ccells[c];
        // With its north link cut, c can still reach the north-east cell by going east first and
        // then north. The expected value is therefore the same as for the first choice.
        if (k.cutNorth) Ccelln[c] = 0;
        if (k.cutSouth) Ccells[c] = 0;
        Csource[c] = 0.0;
        (*k.corner)[c] = 1.0;
        // With source 0, diagonal 1 and a single corner coefficient of 1, c takes exactly the
        // value of its corner cell. The value 3 occurs nowhere else, since the bottom cells hold
        // more than 10, so it proves that cell 0 was read.
        Cf[0] = 3.0;
        solve2DEquation(8);
        const double expected = k.di == 99 ? 3.0 : Cf[bottomAt(k.i + k.di, k.j + k.dj)];
        EXPECT_EQ(Cf[c], expected);
        Cf[0] = 0.0;
        // The grid is built once for all cases, so the cut links have to be put back.
        Ccelln[c] = savedN;
        Ccells[c] = savedS;
    }
}

TEST_F(LevelEquation2D, BoundedVariantsEndAtAnEstimateAboveTheSolution) {
    Fint(36) = 8;
    Fint(351) = 1;
    buildColumns(5, 4);
    for (int variant : {43, 83}) {
        SCOPED_TRACE(variant);
        pinnedLaplace();
        // The floor lies above the linear field and differs per column, so a mix-up of bed cells
        // would show. Pinned edge cells are expected to be raised as well.
        for (int c : bottoms()) Bsurfaceestimate[Cbedcell[c]] = 100.0 + 0.1 * Cbedcell[c];
        solve2DEquation(variant);
        for (int c : bottoms()) ASSERT_EQ(Cf[c], 100.0 + 0.1 * Cbedcell[c]) << c;
    }
}

TEST_F(LevelEquation2D, WorkingLevelsRaiseBlockOneAfterEveryVariant) {
    Fint(36) = 8;
    Fint(371) = 1;
    buildColumns(4, 3, 3);
    G26Flag[1] = 0;  // the bound ignores the G 26 flag
    // With block 1 left out of the solve, its cells can change only through the working levels:
    // odd cells rise to 50, even ones keep their start because -50 lies below it. Block 2 has the
    // same working levels but must stay under 50, which shows that the raise is limited to block
    // 1.
    for (int variant : {4, 8, 42, 41, 43, 83, 0}) {
        SCOPED_TRACE(variant);
        pinnedLaplace();
        noCorners();
        // Half the columns of each block with a working level above the solution.
        for (int c : bottoms()) Bsurfacework[Cbedcell[c]] = c % 2 ? 50.0 : -50.0;
        std::vector<double> before(Cf, Cf + NoCells + 1);
        solve2DEquation(variant);
        for (int c : bottoms()) {
            const bool blockOne = Cbedcell[c] <= BlockTable[1].bedend;
            if (blockOne && c % 2) {
                ASSERT_EQ(Cf[c], 50.0) << c;
            } else if (blockOne) {
                ASSERT_EQ(Cf[c], before[c]) << c;  // block 1 is not solved: G 26 0
            } else {
                ASSERT_LT(Cf[c], 50.0) << c;
            }
        }
    }
}

TEST_F(LevelEquation2D, BlocksOutsideTheLevelEquationKeepTheirValues) {
    Fint(36) = 8;
    buildColumns(4, 3, 3);
    struct Case {
        const char* name;
        int g26, derived;
    };
    for (const Case& k : {Case{"G 26 flag 0", 0, 0}, Case{"G 26 flag 2", 2, 0}, Case{"derived", 1, 3}}) {
        for (int variant : {4, 8, 42}) {
            SCOPED_TRACE(::testing::Message() << k.name << ", variant " << variant);
            G26Flag[2] = k.g26;
            BlockTable[2].derived = k.derived;
            pinnedLaplace();
            noCorners();
            std::vector<double> before(Cf, Cf + NoCells + 1);
            solve2DEquation(variant);
            // Guards against a solve that does nothing at all, which would also leave block 2
            // unchanged.
            bool blockOneMoved = false;
            for (int c : bottoms()) {
                if (Cbedcell[c] > BlockTable[1].bedend) {
                    ASSERT_EQ(Cf[c], before[c]) << c;
                } else {
                    blockOneMoved = blockOneMoved || Cf[c] != before[c];
                }
            }
            EXPECT_TRUE(blockOneMoved);
        }
    }
    G26Flag[2] = 1;
    BlockTable[2].derived = 0;
}

TEST_F(LevelEquation2D, BottomCellWithoutDiagonalKeepsItsValue) {
    Fint(36) = 8;
    buildColumns(5, 4);
    const int hole = bottomAt(4, 3);
    for (int variant : {4, 8, 42}) {
        SCOPED_TRACE(variant);
        pinnedLaplace();
        noCorners();
        // Has to follow the assembly, which would fill the cell again. Dividing by its zero
        // diagonal would give a value that is not finite and spreads to the neighbours, hence the
        // check of all bottom cells below.
        clearCell(hole);
        Cf[hole] = 1.25;
        solve2DEquation(variant);
        EXPECT_EQ(Cf[hole], 1.25);
        for (int c : bottoms()) ASSERT_TRUE(std::isfinite(Cf[c])) << c;
    }
    const std::string warning =
        "Warning: 2D level equation has Cap = 0 at cell " + std::to_string(hole) + ", its value is kept\n";
    // Three solves meet the hole, but the warning may appear only once.
    EXPECT_EQ(logCount(warning), 1);
}

// recordCheck is a free function and cannot reach a test's locals, so what it records is kept here
// and cleared before each case.
std::vector<int> checkLocations;
std::vector<double> checkValues;
int watchedCell = 0;
void recordCheck(int location) {
    checkLocations.push_back(location);
    checkValues.push_back(Cf[watchedCell]);
}

TEST_F(LevelEquation2D, DiagnosticSurroundsTheMultigridPass) {
    Fint(168) = 6;
    Fint(343) = 3;
    Fint(91, 1) = 5;
    Fint(91, 2) = 3;
    buildColumns(12, 10);
    BlockTable[1].active = 1;
    buildMultigridLevels();
    ASSERT_GE(MGLevelCount, 3);
    // An interior column: an edge column is pinned and would show no change across the pass.
    watchedCell = bottomAt(7, 6);
    struct Case {
        int f369, f343, variant;
        std::vector<int> locations;
    };
    const Case cases[] = {
        {1, 3, 4, {8, 9}},
        {0, 3, 4, {}},
        {1, 2, 4, {}},   // no multigrid pass
        {1, 3, 43, {}},  // the pass of 43 is not watched
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 369 " << k.f369 << " F 343 " << k.f343 << " variant " << k.variant);
        pinnedLaplace();
        Fint(369) = k.f369;
        Fint(343) = k.f343;
        checkLocations.clear();
        checkValues.clear();
        installLevelEquationCheck(recordCheck);
        solve2DEquation(k.variant);
        // Puts the surface's own check back at once, so that later solves no longer call
        // recordCheck.
        installLevelEquationCheck(checkSurfaceEquation);
        EXPECT_EQ(checkLocations, k.locations);
        // The pass between the two looks has moved the interior.
        if (k.locations.size() == 2) {
            EXPECT_NE(checkValues[0], checkValues[1]);
        }
    }
    // The surface's own diagnostic is the one installed: after the pass
    // (location 9) with F 1 D it lists the block records.
    Fint(369) = 1;
    Fint(343) = 3;
    Fletter(1) = 'D';
    solve2DEquation(4);
    EXPECT_NE(readFile("ravavu").find("Special data for F 369 1: \n"), std::string::npos);
}

TEST_F(LevelEquation2D, ChunkedLevelOneEndsAtTheSerialSolution) {
    Fint(168) = 6;
    Fint(343) = 3;
    Fint(91, 1) = 2;
    Fint(91, 2) = 2;
    Fint(164) = 0;
    Gint(50, 9) = 0;
    buildColumns(24, 12);
    BlockTable[1].active = 1;
    buildMultigridLevels();
    // Chunks can update points in another order, so the two runs are comparable only once
    // converged. The limit of 1e-10 with up to 20000 sweeps leaves room for the 1e-6 compared
    // below.
    Freal(345) = 1e-10;
    Fint(239, 2) = 20000;
    std::vector<double> results[2];
    for (int parallel = 0; parallel < 2; ++parallel) {
        Fint(206) = parallel ? 4 : 0;
        omp_set_num_threads(parallel ? 4 : 1);
        pinnedLaplace();
        solve2DEquation(4);
        results[parallel].assign(Cf, Cf + NoCells + 1);
    }
    for (int c : bottoms()) ASSERT_NEAR(results[1][c], results[0][c], 1e-6) << c;
    // Cf still holds the run with four chunks, so this checks that run against the linear field;
    // the loop above ties the serial run to it.
    EXPECT_LT(maxError(linear()), 1e-6);
}

}  // namespace
