// The multigrid correction and the level point solver on box grids: the
// restriction into the levels, the replacement of the pressure correction's
// columns, the added correction of the other equations, and the level
// solver's variants.
#include "linsolve/linsolve_fixture.h"

#include "core/linsolve/line_solvers.h"
#include "core/linsolve/multigrid.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/residuals.h"
#include "core/model/arrays.h"
#include "core/model/records.h"

#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Level cells share the arrays of the grid cells and are numbered after them: level 1 starts at
// NoCells + 1, so Cf[C], Cap[C] and Csource[C] hold the level equation when C comes from a level
// record. MGLink leads from a level cell to its children; on level 1, child1 to child2 is the run
// of cells of one column. The tests use C for level cells and c for grid cells.
class MultigridCorrection : public LinsolveTest {
protected:
    // The box with its levels; F 153 1 (the residual arrays) unless set.
    void buildLevels(int nx, int ny, int nz, int f168 = 2) {
        // The options come before build and buildMultigridLevels because arrays depend on them:
        // with F 153 = 0 the residual array Cres_u stays null.
        Fint(168) = f168;
        Fint(153) = 1;
        Fint(520) = 3;
        Fint(374) = 1;
        BoxGridShape s;
        s.nx1 = nx;
        s.ny = ny;
        s.nz = nz;
        build(s);
        for (int b = 1; b <= NoBlocks; ++b) BlockTable[b].active = 1;
        buildMultigridLevels();
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_GE(MGLevelCount, 2);
    }
    // Level records lie in BlockTable from MGLevelRecord on, and levels count from 1: with
    // MGLevelRecord 21, level 1 is record 21 and level 2 is record 22.
    static const BlockRecord& levelRecord(int level) { return BlockTable[MGLevelRecord + level - 1]; }
    // Copies entries 0 to NoCells, so the index equals the cell number. Level cells are left out
    // and need their own copy.
    std::vector<double> field() const { return std::vector<double>(Cf, Cf + NoCells + 1); }
    // The equation of the momentum equation U with its residuals.
    void momentum(const std::vector<double>& start) {
        // Cf must point at the velocity before the start values go in, and the residuals are
        // computed last, for that finished field. start is indexed by cell number, so it needs at
        // least NoCells + 1 entries.
        Equation = 1;
        Cf = Cxvel;
        for (int c = 1; c <= NoCells; ++c) Cf[c] = start[c];
        ResidualScale[1] = 1.0;
        MaxResidual[1] = 0.0;
        computeResidual(1, NoCells);
    }
    // Only switches the equation and the field pointer; the values stay as they are. Tests call it
    // before they write to Cf, or the values would land in another field.
    void pressure() {
        Equation = 4;
        Cf = Cpcorr;
    }
};

// The first correction serves to fill the level-1 coefficients. From these the test builds sources
// with a known level solution, then corrects again with enough sweeps to converge.
TEST_F(MultigridCorrection, PressureColumnsTakeTheirLevelOneValue) {
    buildLevels(6, 4, 3, 1);
    pressure();
    unevenEquation(true);
    multigridCorrection();  // the level-1 coefficients
    const BlockRecord& one = levelRecord(1);
    for (int C = one.cellstart; C <= one.cellend; ++C) {
        double sides = 0;
        // Vertical couplings cancel within a column, so its diagonal is the sum of the side
        // couplings alone.
        for (int c = MGLink[C].child1; c <= MGLink[C].child2; ++c) sides += Caw[c] + Cae[c] + Can[c] + Cas[c];
        EXPECT_NEAR(Cap[C], sides, 1e-12 * sides);
        EXPECT_EQ(Cf[C], Cf[MGLink[C].child1]);
    }
    // Column sources whose level-1 equation has the solution y (up to a
    // constant: the summed equation has no diagonal of its own).
    std::vector<double> y(NoCells + 1000, 0.0);
    // Only level-1 entries of y are filled; the extra 1000 entries make room for cell numbers
    // above NoCells.
    for (int C = one.cellstart; C <= one.cellend; ++C) y[C] = std::sin(0.37 * C);
    for (int C = one.cellstart; C <= one.cellend; ++C) {
        const double need = Cap[C] * y[C] - Cae[C] * y[Ccelle[C]] - Caw[C] * y[Ccellw[C]] - Can[C] * y[Ccelln[C]] -
                            Cas[C] * y[Ccells[C]];
        // The level source is the sum over the column, so the whole amount can sit in the first
        // cell with zeros below or above it.
        for (int c = MGLink[C].child1; c <= MGLink[C].child2; ++c) Csource[c] = c == MGLink[C].child1 ? need : 0.0;
    }
    // F 374 is the number of sweeps on level 1; one sweep would leave the solution far from the
    // 1e-8 asked for below.
    Fint(374) = 3000;
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 1.0 + 0.1 * c;
    multigridCorrection();
    // With a diagonal equal to the side sum, y plus any constant solves the equation too. The
    // offset is taken from the first level cell and must be the same in all the others.
    const double shift = Cf[one.cellstart] - y[one.cellstart];
    for (int C = one.cellstart; C <= one.cellend; ++C) {
        EXPECT_NEAR(Cf[C] - y[C], shift, 1e-8) << C;
        for (int c = MGLink[C].child1; c <= MGLink[C].child2; ++c) ASSERT_EQ(Cf[c], Cf[C]) << c;
    }
    // F 168 1: the coarser levels are summed, not swept.
    const BlockRecord& two = levelRecord(2);
    for (int C = two.cellstart; C <= two.cellend; ++C) {
        EXPECT_EQ(Cf[C], 0.0);
        const MGLinkRecord& m = MGLink[C];
        double source = 0;
        for (int child : {m.child1, m.child2, m.child3, m.child4})
            if (child) source += Csource[child];
        EXPECT_DOUBLE_EQ(Csource[C], source);
        // Children 1 and 2 form the west side of the group and 3 and 4 the east side. Couplings
        // between the two pairs are internal and drop out of the sums.
        EXPECT_DOUBLE_EQ(Caw[C], Caw[m.child1] + Caw[m.child2]);
        EXPECT_DOUBLE_EQ(Cae[C], Cae[m.child3] + Cae[m.child4]);
    }
}

TEST_F(MultigridCorrection, SweptCoarseLevelsStartTheFinerOnes) {
    buildLevels(8, 8, 2, 3);
    pressure();
    unevenEquation(true);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.0;
    multigridCorrection();
    // Level 2 was swept: its cells carry values, and the level-1 sweep started from them.
    const BlockRecord& two = levelRecord(2);
    // Under F 168 = 1 this sum would be exactly 0, as the coarser levels are then summed but keep
    // zero values.
    double sum = 0;
    for (int C = two.cellstart; C <= two.cellend; ++C) sum += std::fabs(Cf[C]);
    EXPECT_GT(sum, 0.0);
    for (int c = 1; c <= NoCells; ++c) ASSERT_TRUE(std::isfinite(Cf[c]));
}

TEST_F(MultigridCorrection, LineSolveByF344EndsTheCorrection) {
    for (int f344 : {1, 2}) {
        SCOPED_TRACE(f344);
        resetCaseState();
        // F 344 has to be set while the grid is built, or the line solver's arrays are missing and
        // the solver changes nothing.
        Fint(344) = f344;
        buildLevels(4, 3, 6);
        pressure();
        unevenEquation(true);
        for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.0;
        // Reference run: F 344 is off for the correction and the line solve is called by hand. The
        // run with F 344 on must then give the same bits from the same zero start.
        Fint(344) = 0;
        multigridCorrection();
        if (f344 == 1) columnLineSolve();
        else cellLineSolve();
        const std::vector<double> expected = field();
        for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.0;
        Fint(344) = f344;
        multigridCorrection();
        EXPECT_EQ(field(), expected);
    }
}

TEST_F(MultigridCorrection, PinnedCellsAddCoefficientsButNoSourceWithF36Sixteen) {
    buildLevels(3, 3, 3, 1);
    pressure();
    unevenEquation(true);
    const int pinned = 2;  // the middle cell of the first column
    pin(pinned, 0.7);
    const int column = MGLink[pinned].parent;
    multigridCorrection();
    const double all = Csource[column], west = Caw[column], east = Cae[column];
    Fint(36) = 16;
    multigridCorrection();
    // The tolerance scales with the pinned cell's source because the rounding error of the
    // difference grows with the size of the terms subtracted.
    EXPECT_NEAR(Csource[column], all - Csource[pinned], 1e-9 * std::fabs(Csource[pinned]));
    EXPECT_EQ(Caw[column], west);
    EXPECT_EQ(Cae[column], east);
    EXPECT_DOUBLE_EQ(Cae[column], Cae[1] + Cae[2] + Cae[3]);
}

TEST_F(MultigridCorrection, MomentumWithoutResidualsIsUnchanged) {
    buildLevels(6, 4, 3);
    const std::vector<double> exact = unevenEquation(true);
    momentum(exact);
    // Cleared after momentum(), which has just computed residuals. Even for the exact field these
    // may hold rounding errors, and the comparison below is bit for bit.
    for (int c = 1; c <= NoCells; ++c) Cres_u[c] = 0.0;
    multigridCorrection();
    for (int c = 1; c <= NoCells; ++c) ASSERT_EQ(Cf[c], exact[c]) << c;
}

TEST_F(MultigridCorrection, MomentumColumnsGetTheLevelOneCorrectionAdded) {
    buildLevels(6, 4, 3);
    std::vector<double> start = unevenEquation(true);
    for (int c = 1; c <= NoCells; ++c) start[c] += 0.2 * std::sin(0.3 * c);
    momentum(start);
    multigridCorrection();
    const BlockRecord& one = levelRecord(1);
    double moved = 0;
    for (int C = one.cellstart; C <= one.cellend; ++C) {
        // Unlike the pressure correction, whose level diagonal equals the side sum, this equation
        // gets twice that sum. The level solution is therefore fixed, with no free constant.
        EXPECT_DOUBLE_EQ(Cap[C], 2.0 * (Cae[C] + Caw[C] + Can[C] + Cas[C]));
        for (int c = MGLink[C].child1; c <= MGLink[C].child2; ++c)
            EXPECT_NEAR(Cf[c] - start[c], Cf[C], 1e-14) << c;
        moved += std::fabs(Cf[C]);
    }
    // Guards against a correction of zero, which would satisfy the comparison above without
    // testing anything.
    EXPECT_GT(moved, 0.0);
}

// F 206 above 1: the level-1 sums and the carrying back into the columns on
// the threads, level 1 in F 206 chunks. Corrections with a point solve after
// each reach the solution of the serial ones, on one thread and on three.
TEST_F(MultigridCorrection, MomentumCorrectionOnThreadsReachesTheSameSolution) {
    Fint(344) = 1;
    buildLevels(8, 4, 5);
    const std::vector<double> exact = unevenEquation(true);
    std::vector<double> start = exact;
    for (int c = 1; c <= NoCells; ++c) start[c] += 0.2 * std::sin(0.3 * c) + 0.05 * c / NoCells;
    // momentum() restores the start field, so the three runs are comparable. Within a cycle the
    // residuals must be renewed before the correction, because the point solve of the previous
    // cycle has changed the field.
    auto worstAfterCycles = [&](int f206, int threads) {
        Fint(206) = f206;
        const int threadsBefore = omp_get_max_threads();
        omp_set_num_threads(threads);
        momentum(start);
        for (int n = 0; n < 40; ++n) {
            MaxResidual[1] = 0.0;
            computeResidual(1, NoCells);
            multigridCorrection();
            symmetricGaussSeidel(1, NoCells, 1);
        }
        omp_set_num_threads(threadsBefore);
        Fint(206) = 0;
        double worst = 0;
        for (int c = 1; c <= NoCells; ++c) worst = std::fmax(worst, std::fabs(Cf[c] - exact[c]));
        return worst;
    };
    EXPECT_LT(worstAfterCycles(0, 1), 1e-3);  // from 0.25
    EXPECT_LT(worstAfterCycles(4, 1), 1e-3);
    // On three threads the order of updates can vary, so the run is held to an error bound and not
    // to the bits of the serial one.
    EXPECT_LT(worstAfterCycles(4, 3), 1e-3);
}

TEST_F(MultigridCorrection, CoarseCellWithOneChild) {
    // 3 x 3 one-cell columns: the level-2 group at the upper ends has only c1.
    buildLevels(3, 3, 1, 1);
    std::vector<double> start = unevenEquation(true);
    for (int c = 1; c <= NoCells; ++c) start[c] += 0.1 * c;
    momentum(start);
    multigridCorrection();
    const int corner = MGcell[4][4][2];
    ASSERT_GT(corner, 0);
    const int child = MGLink[corner].child1;
    EXPECT_EQ(Caw[corner], Caw[child]);
    EXPECT_EQ(Cas[corner], Cas[child]);
    EXPECT_EQ(Cae[corner], 0.0);
    EXPECT_EQ(Can[corner], 0.0);
    const double s = Caw[child] + Cas[child];
    EXPECT_DOUBLE_EQ(Cap[corner], 2.0 * s);
    // The child's source is passed on in the ratio s / Cap[child]. The level-1 diagonal is twice
    // the child's side sum, so a child without east and north couplings passes on one half.
    EXPECT_NEAR(Csource[corner], s * Csource[child] / Cap[child], 1e-12 * std::fabs(Csource[corner]));
}

TEST_F(MultigridCorrection, OtherEquationsNeedTheResidualArrays) {
    Fint(168) = 2;
    Fint(153) = 0;
    BoxGridShape s;
    s.nx1 = 4;
    s.ny = 3;
    s.nz = 2;
    build(s);
    BlockTable[1].active = 1;
    buildMultigridLevels();
    ASSERT_EQ(Cres_u, nullptr);
    unevenEquation(true);
    // Equation 1 comes twice to show that its warning is logged once; equation 6 must still get a
    // warning of its own.
    for (int eq : {1, 1, 6}) {
        Equation = eq;
        Cf = Cxvel;
        for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.25;
        multigridCorrection();
        for (int c = 1; c <= NoCells; ++c) ASSERT_EQ(Cf[c], 0.25) << eq;
    }
    const std::string text = log();
    for (int eq : {1, 6}) {
        const std::string w = "Warning: multigrid correction of equation " + std::to_string(eq) +
                              " needs F 153 = 1, not applied\n";
        const size_t at = text.find(w);
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(w, at + 1), std::string::npos);
    }
    // The pressure correction is not affected.
    pressure();
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.25;
    multigridCorrection();
    EXPECT_NE(Cf[1], 0.25);
}

TEST_F(MultigridCorrection, ColumnCutOffOnAllSidesKeepsItsValues) {
    buildLevels(1, 1, 4);
    pressure();
    unevenEquation(true);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.1 * c;
    const std::vector<double> before = field();
    multigridCorrection();
    EXPECT_EQ(field(), before);
    const int C = levelRecord(1).cellstart;
    // A single column has no side couplings, so its summed diagonal would be 0. It is set to 1
    // with a zero value, and the cells keep their own values instead of taking that zero.
    EXPECT_EQ(Cap[C], 1.0);
    EXPECT_EQ(Cf[C], 0.0);
}

TEST_F(MultigridCorrection, LevelsAfterTwentyBlocks) {
    // Blocks 3..20 of the depth-averaged kind take no part; the level records
    // follow record 20.
    Fint(168) = 2;
    Fint(153) = 1;
    BoxGridShape s;
    s.nx1 = 3;
    s.nx2 = 3;
    s.ny = 3;
    s.nz = 2;
    build(s);
    BlockTable[1].active = BlockTable[2].active = 1;
    for (int b = 3; b <= 20; ++b) {
        BlockTable[b] = BlockRecord{};
        BlockTable[b].kind = 1;
        // An i range from 1 to 0 is empty, so loops over these blocks do no work.
        BlockTable[b].istart = 1;
        BlockTable[b].iend = 0;
    }
    NoBlocks = 20;
    buildMultigridLevels();
    ASSERT_EQ(MGLevelRecord, 21);
    EXPECT_EQ(levelRecord(1).cellstart, NoCells + 1);
    // Two blocks of 3 x 3 columns give 18 level-1 cells.
    EXPECT_EQ(levelRecord(1).cellend, NoCells + 18);
    pressure();
    unevenEquation(true);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.0;
    multigridCorrection();
    for (int C = levelRecord(1).cellstart; C <= levelRecord(1).cellend; ++C)
        for (int c = MGLink[C].child1; c <= MGLink[C].child2; ++c) ASSERT_EQ(Cf[c], Cf[C]);
    EXPECT_NE(Cf[1], 0.0);
}

TEST_F(MultigridCorrection, NothingBeforeTheLevelsAreBuilt) {
    Fint(168) = 2;
    BoxGridShape s;
    build(s);
    resetEquationContext();
    pressure();
    unevenEquation(true);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.5;
    multigridCorrection();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cf[c], 0.5);
}

// -------------------------------------------------------- level point solver

class LevelSolver : public MultigridCorrection {
protected:
    // The coarse pressure equations of the 20 x 5 flume, summed but not solved.
    void flumeLevels() {
        Fint(206) = 0;
        buildLevels(20, 5, 2, 1);
        pressure();
        unevenEquation(true);
        // With no sweeps the correction only sums the level equations, which leaves them ready for
        // direct calls of the level solver.
        Fint(374) = 0;
        multigridCorrection();
    }
    std::vector<double> solveLevel(int level, int threads, int sweeps) {
        const BlockRecord& r = levelRecord(level);
        // The start depends on the cell number alone, from 0 to 0.06, so repeated calls begin with
        // the same bits and differ only by threads, sweeps and options.
        for (int c = r.cellstart; c <= r.cellend; ++c) Cf[c] = 0.01 * (c % 7);
        omp_set_num_threads(threads);
        symmetricGaussSeidel2D(r.cellstart, r.cellend, sweeps);
        omp_set_num_threads(1);
        return std::vector<double>(Cf + r.cellstart, Cf + r.cellend + 1);
    }
};

TEST_F(LevelSolver, JacobiPairsGiveTheSameResultOnAnyNumberOfThreads) {
    flumeLevels();
    Fint(164) = 27;
    // The 20 x 5 columns halve, rounding up, to 10 x 3, 5 x 2 and 3 x 1. Level 4 thus has fewer
    // cells than the four threads used below.
    ASSERT_EQ(levelRecord(4).cellend - levelRecord(4).cellstart + 1, 3);
    for (int level : {1, 4}) {
        SCOPED_TRACE(level);
        const std::vector<double> one = solveLevel(level, 1, 5);
        EXPECT_EQ(solveLevel(level, 2, 5), one);
        EXPECT_EQ(solveLevel(level, 4, 5), one);
        double moved = 0;
        for (double v : one) moved += std::fabs(v);
        EXPECT_GT(moved, 0.0);
    }
    // The two-region variants on a range above 300 cells would split it; on
    // 100 cells they sweep serially like F 164 0.
    Fint(164) = 29;
    const std::vector<double> serialForm = solveLevel(1, 4, 3);
    Fint(164) = 0;
    EXPECT_EQ(solveLevel(1, 1, 3), serialForm);
}

TEST_F(LevelSolver, SideListsMakeOneSymmetricPass) {
    // Set before the build so that the side-list arrays exist.
    Fint(137) = 1;  // side-list arrays, all counts 0
    flumeLevels();
    const std::vector<double> once = solveLevel(1, 1, 1);
    EXPECT_EQ(solveLevel(1, 1, 3), once);
    Fint(137) = 0;
    // Without side lists the sweep count matters again, so three sweeps must differ from the
    // single pass.
    EXPECT_NE(solveLevel(1, 1, 3), once);
}

TEST_F(LevelSolver, PressureLevelOneRunsInF206Chunks) {
    flumeLevels();
    Fint(374) = 2;
    const BlockRecord& one = levelRecord(1);
    // The chunks one after the other: what one thread does with F 206 4.
    const std::vector<double> start = field();
    // The correction starts level 1 from zero, so the hand-made reference does too.
    for (int C = one.cellstart; C <= one.cellend; ++C) Cf[C] = 0.0;
    // 100 cells give four chunks of 25; the last chunk would also take any remainder.
    const int size = (one.cellend - one.cellstart + 1) / 4;
    for (int k = 0; k < 4; ++k)
        symmetricGaussSeidel2D(one.cellstart + k * size, k == 3 ? one.cellend : one.cellstart + (k + 1) * size - 1, 2);
    const std::vector<double> levelOne(Cf + one.cellstart, Cf + one.cellend + 1);

    // Puts back the grid cells as they were before the reference solve; the correction sums and
    // solves the levels anew.
    for (int c = 0; c <= NoCells; ++c) Cf[c] = start[c];
    Fint(206) = 4;
    multigridCorrection();
    EXPECT_EQ(std::vector<double>(Cf + one.cellstart, Cf + one.cellend + 1), levelOne);

    // Four threads: the chunks read each other's border cells as they change.
    omp_set_num_threads(4);
    multigridCorrection();
    omp_set_num_threads(1);
    // With chunks racing at their borders the bits are not reproducible. What must still hold is
    // that values are finite and each column carries its level-1 value.
    for (int C = one.cellstart; C <= one.cellend; ++C) {
        ASSERT_TRUE(std::isfinite(Cf[C]));
        for (int c = MGLink[C].child1; c <= MGLink[C].child2; ++c) ASSERT_EQ(Cf[c], Cf[C]);
    }
}

}  // namespace
