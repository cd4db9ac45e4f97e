// The surface block solver and its column level equations on a box of 3 x 3
// two-cell columns (2 m along x, 1 m across, 1 m deep). Block 1 has the
// columns i 2..4, j 2..4; the centre column is (3, 3).
#include "core/linsolve/level_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f1.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/block_level_updates.h"
#include "core/surface/column_level_equations.h"
#include "core/surface/level_blocks.h"
#include "core/surface/surface_block_solver.h"
#include "core/surface/surface_log.h"
#include "core/surface/surface_update.h"
#include "core/surface/weir_factors.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

class BlockSolverTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetSurfaceLog();
        resetSurfaceNotes();
        WeirSlopeFactor = 1.0;
        spec.nx1 = 3;
        spec.ny = 3;
        spec.nz = 2;
        spec.dx = 2.0;
        spec.dy = 1.0;
        fresh();
    }

    // A new case whose arrays follow the options `arrays` sets.
    void fresh(const std::function<void()>& arrays = {}) {
        resetCaseState();
        Freal(17) = 10;
        Fint(36) = 8;  // the corner coefficients exist
        if (arrays) arrays();
        build();
    }

    // Fills the box again (the arrays stay) with block 1 taking part, still
    // water at 1.0 m and the reference (2, 2).
    void build() {
        buildBoxGrid(spec);
        G26Flag[1] = 1;
        Fint(37) = 1;  // no grid rebuild under the new levels
        Wreal(1, 1) = 50;
        Freal(246, 4) = 100;
        iPres = 2;
        jPres = 2;
        GlobZRef = 1.0;
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) zval[i][j][nk] = zval[i][j][nk + 1] = 1.0;
    }

    int bottom(int i, int j) const { return boxCell(spec, i - 2, j - 2, 0); }
    int top(int i, int j) const { return boxCell(spec, i - 2, j - 2, spec.nz - 1); }
    bool logHas(const std::string& t) const { return log().find(t) != std::string::npos; }
    void allVelocities(double u, double v) {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = u;
            Cyvel[c] = v;
        }
    }
    void allFroude(double fr) {
        for (int b = 1; b <= NoBedCells; ++b) Bfroude[b] = fr;
    }
};

TEST(FroudeWeight, EveryVariantGivesItsWeight) {
    struct Case {
        int f278, f36;
        double a, Fr, expected;
    };
    const Case cases[] = {
        // Plain rule: downstream in subcritical, upstream in supercritical flow.
        {0, 9, 0.5, 0.5, 1.03}, {0, 9, 0.05, 0.5, 0.08}, {0, 9, -0.6, 1.5, 0.9}, {0, 9, -0.1, 2.5, 0.125},
        {0, 9, 0.5, 1.5, 0}, {0, 9, -0.6, 0.5, 0}, {0, 9, 0.5, 1.0, 0}, {0, 9, -0.6, 1.0, 0},
        // F 36 7 rule.
        {0, 7, -0.6, 1.5, 0.3}, {0, 7, -0.6, 2.5, 0.6}, {0, 7, 0.5, 0.5, 1.03}, {0, 7, 0.5, 0.95, 0.53},
        {0, 7, 0.05, 0.7, 0.025 * 1.2 + 0.03},
        {1, 9, 0.5, 0.5, 0.25}, {1, 9, -0.6, 0.5, 0}, {2, 9, 0.5, 1.5, 0.1}, {2, 9, 0.5, 0.5, 0.35},
        {3, 9, 0.5, 0.7, 0.3}, {4, 9, 0.5, 1.5, 0.25}, {5, 9, -0.6, 2.5, 1}, {9, 9, 0.05, 0.5, 1},
        {6, 9, -0.6, 1, 0}, {6, 9, -0.1, 1, 1}, {7, 9, 0.05, 1.5, 0.5}, {7, 9, -0.6, 2.5, 0.54},
        {7, 9, -0.1, 2.5, 0}, {8, 9, -0.6, 1.5, 1}, {8, 9, 0.5, 1.0, 0}, {10, 9, 0.5, 0.7, 5.5},
        {10, 9, -0.6, 2.5, 10}, {11, 9, -0.6, 1.05, 11.5}, {12, 9, -0.6, 1.5, 0}, {12, 9, 0.5, 0.5, 3.5},
        {13, 9, 0.5, 0.95, 0.75}, {13, 9, 0.5, 0.5, 1 / 0.6}, {13, 9, -0.6, 0.5, (std::tanh(12.0) + 1) / 2},
        {14, 9, -0.1, 2.5, (std::tanh(2.0) + 1) / 2}, {15, 9, 0.5, 1.5, 0.5 / (1 + 1e-8)},
        {16, 9, 0.5, 1.05, 0.5}, {16, 9, 0.5, 0.5, 1.1 / 0.6}, {17, 9, 0.5, 0.7, 1.375},
        {17, 9, 0.5, 1.05, (std::tanh(-10.0) + 1) / 2}, {18, 9, -0.6, 2.5, (std::tanh(5.0) + 1) / 2},
        {19, 9, 0.5, 1.5, 0}, {19, 9, -0.6, 0.5, 1}, {20, 9, 0.5, 1.05, 0.75}, {20, 9, 0.05, 0.95, 1},
        {21, 9, -0.6, 1, 0}, {21, 9, 0.5, 1, 0.5}, {22, 9, 0.5, 0.5, -7}, {40, 9, -0.6, 2.5, -7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 278 " << k.f278 << " F 36 " << k.f36 << " a " << k.a << " Fr " << k.Fr);
        Params = CaseParameterTable{};
        Fint(278) = k.f278;
        Fint(36) = k.f36;
        Freal(351, 2) = 2;
        EXPECT_NEAR(froudeWeight(k.a, k.Fr, -7), k.expected, 1e-9);
        // F 406 always, F 154 (2nd) only with F 154 (1st) 5.
        Freal(406) = 0.2;
        Freal(154, 2) = 0.1;
        EXPECT_NEAR(froudeWeight(k.a, k.Fr, -7), k.expected + 0.2, 1e-9);
        Fint(154, 1) = 5;
        EXPECT_NEAR(froudeWeight(k.a, k.Fr, -7), k.expected + 0.3, 1e-9);
    }
}

TEST(FroudeWeight, StillColumnGivesAFiniteWeight) {
    Params = CaseParameterTable{};
    Fint(36) = 9;
    EXPECT_TRUE(std::isfinite(froudeWeight(0.5, 0.0, 1)));
    EXPECT_GT(froudeWeight(0.5, 0.0, 1), 1e10);
}

TEST_F(BlockSolverTest, LevelFluxIsTheLimitedHeadMinusTheTopDifference) {
    const int c = top(3, 3), n = top(4, 3);
    Cpres[c] = 981;  // 0.1 m of head
    Czcenter[n] += 0.02;
    struct Case {
        int f477;
        double weir, limit, expected;
    };
    const Case cases[] = {
        {0, 3.0, 100, 0.1 + 0.02},
        {3, 3.0, 100, 0.3 + 0.02},
        {2, 3.0, 100, 0.1 + 0.02},   // the weir factor only above F 477 2
        {0, 1.0, 0.01, 0.02 + 0.02}, // slope 0.05 clamped to 0.01 over 2 m
    };
    for (const Case& k : cases) {
        Fint(477) = k.f477;
        WeirSlopeFactor = k.weir;
        Freal(246, 4) = k.limit;
        EXPECT_NEAR(levelFlux(n, c, 2.0), k.expected, 1e-9);
    }
    WeirSlopeFactor = 1.0;
}

TEST_F(BlockSolverTest, NinePointWeightsGrowWithDistance) {
    Fint(36) = 8;
    allVelocities(1, 0);
    allFroude(0.5);
    Cpres[top(4, 3)] = -98.1;  // east neighbour 0.01 m of head lower over 2 m
    assembleLevelEquation8();
    const int c = bottom(3, 3);
    const double cornerWeight = (2 / std::sqrt(5.0) / 0.5 + 0.03) * std::sqrt(5.0);
    EXPECT_NEAR(Cae[c], 2.03 * 2, 1e-9);
    EXPECT_NEAR(Caee[c], cornerWeight, 1e-9);
    EXPECT_NEAR(Cass[c], cornerWeight, 1e-9);
    EXPECT_EQ(Can[c], 0.0);  // across the flow
    EXPECT_EQ(Caw[c], 0.0);  // upstream of a subcritical column
    EXPECT_EQ(Cann[c], 0.0);
    EXPECT_NEAR(Cap[c], 4.06 + 2 * cornerWeight, 1e-9);
    EXPECT_NEAR(Csource[c], 0.01 * 4.06, 1e-9);
    // The reference column is pinned to its level correction.
    GlobZRef = 1.05;
    assembleLevelEquation8();
    EXPECT_EQ(Cap[bottom(2, 2)], 1e20);
    EXPECT_NEAR(Csource[bottom(2, 2)] / 1e20, 0.05, 1e-9);
    // Outside the level blocks a column keeps the cleared equation.
    G26Flag[1] = 0;
    assembleLevelEquation8();
    EXPECT_EQ(Cap[c], 1e-4);
    EXPECT_EQ(Csource[c], 0.0);
}

TEST_F(BlockSolverTest, FivePointWeightsShrinkWithDistance) {
    Fint(36) = 4;
    allVelocities(0.5, 0);  // Fr = 0.5 / sqrt(9.81) < 1
    Cpres[top(4, 3)] = -98.1;
    Cpres[top(3, 4)] = -98.1;
    assembleLevelEquation4();
    const int c = bottom(3, 3);
    const double Fr = 0.5 / std::sqrt(9.81);
    // East: a = 1 at 2 m; north: a = 0 at 1 m gets no weight.
    EXPECT_NEAR(Cae[c], (1 / Fr + 0.03) / 2, 1e-9);
    EXPECT_EQ(Can[c], 0.0);
    EXPECT_NEAR(Csource[c], Cae[c] * 0.01, 1e-9);
    EXPECT_NEAR(Cap[c], Cae[c] + 1e-20, 1e-12);
    // F 246 (2nd) 2 lifts Cap to 1; F 322 adds F 322 x Fr.
    Fint(246, 2) = 2;
    Fint(322, 1) = 2;
    assembleLevelEquation4();
    EXPECT_NEAR(Cap[c], std::max(1.0, Cae[c]) + 2 * Fr, 1e-9);
}

TEST_F(BlockSolverTest, ConveyanceEquationOfMethod9) {
    Fint(36) = 9;
    GroupDischarge[1] = 10000;  // 10 m3/s over a line of 3 m2: floor G = 0.2 x 10 / 3
    const double G = 0.2 * 10.0 / 3.0;
    struct Case {
        int f470, f473;
        double flux;           // kg/s through each west and south cell face
        double caw, cas;
    };
    // West: A = 1 m2, distance 2 m; south: A = 2 m2, distance 1 m; M = 50, h = 1.
    const Case cases[] = {
        {0, 0, 50, 2500 / (2 * 0.1) / 2, 2 * 2500 / 0.05 / 2},
        {1, 0, 50, 2500 / (2 * G) / 2, 2 * 2500 / 0.05 / 2},
        {2, 0, 50, 2500 / (2 * G) / 2, 2 * 2500 / G / 2},
        {0, 1, 20000, 2500 / (2 * 2 * std::sqrt(9.81)) / 2, 2 * 2500 / 20.0 / 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 470 " << k.f470 << " F 473 " << k.f473);
        Fint(470) = k.f470;
        Fint(473) = k.f473;
        for (int c = 1; c <= NoCells; ++c) Fflux[Csurfw[c]] = Fflux[Csurfs[c]] = k.flux;
        assembleLevelEquation9();
        const int c = bottom(3, 3);
        EXPECT_NEAR(Caw[c], k.caw, 1e-6 * k.caw);
        EXPECT_NEAR(Cas[c], k.cas, 1e-6 * k.cas);
        EXPECT_NEAR(Cae[bottom(2, 3)], Caw[c], 1e-9 * k.caw);
        EXPECT_NEAR(Can[bottom(3, 2)], Cas[c], 1e-9 * k.cas);
        EXPECT_EQ(Cae[bottom(4, 3)], 0.0);  // no east neighbour
        EXPECT_NEAR(Cap[c], Caw[c] + Cae[c] + Cas[c] + Can[c], 1e-9 * Cap[c]);
    }
    // Time term by F 322 (1st), with the mean corner level as starting value.
    allFroude(0.5);
    zval[3][3][nk] = 1.4;
    struct Term {
        int f322;
        double d;
    };
    for (const Term& t : {Term{0, 0}, Term{1, 0.1}, Term{4, 0.01}, Term{5, 0.4 + 0.1}}) {
        Fint(322, 1) = t.f322;
        assembleLevelEquation9();
        const int c = bottom(3, 3);
        EXPECT_NEAR(Cf[c], 1.1, 1e-12);
        EXPECT_NEAR(Cap[c] - (Caw[c] + Cae[c] + Cas[c] + Can[c]), t.d, 1e-9);
        EXPECT_NEAR(Csource[c], t.d * 1.1, 1e-9);
    }
}

TEST_F(BlockSolverTest, ConvectionTermsAreEqualAndOpposite) {
    Fint(36) = 9;
    assembleLevelEquation9();
    for (int c = 1; c <= NoCells; ++c) Csource[c] = 0;
    for (int j = 2; j <= 4; ++j) {
        Cxvel[bottom(3, j)] = Cxvel[top(3, j)] = 1.0;  // the centre line runs faster
    }
    addLevelConvection();
    const int c = bottom(3, 3), w = bottom(2, 3), e = bottom(4, 3);
    EXPECT_NE(Csource[c], 0.0);
    EXPECT_NEAR(Csource[c] + Csource[w] + Csource[e], 0.0, 1e-12);
    EXPECT_NEAR(Csource[w], Csource[e], 1e-12);  // mirror image across the centre line
}

TEST_F(BlockSolverTest, RatingCurvesPinTheirLines) {
    Fint(36) = 9;
    allVelocities(0.5, 0.25);
    G28Count = 3;
    G28List[0] = {2, 4, 3, 3, 0.5, 2.0, 2.0};  // along i
    G28List[1] = {4, 4, 2, 2, 0.5, 2.0, 1.0};  // i1 = i2, j1 = j2: along i
    G28List[2] = {2, 3, 2, 4, 9.0, 1.0, 1.0};  // neither: nothing
    assembleLevelEquation9();
    ratingCurves();
    // Each cell: 0.5 x 1 m2 east-west area x 0.5 m/s.
    const double S0 = 3 * 2 * 0.5 * 0.5;
    for (int i = 2; i <= 4; ++i) {
        EXPECT_NEAR(Csource[bottom(i, 3)] / 1e30, 0.5 + std::sqrt(S0 / 2.0), 1e-9);
        EXPECT_GE(Cap[bottom(i, 3)], 1e30);
    }
    EXPECT_NEAR(Csource[bottom(4, 2)] / 1e30, 0.5 + 2 * 0.5 * 0.5 / 2.0, 1e-9);
    EXPECT_LT(Cap[bottom(3, 2)], 1e29);
    // A reversed section takes the zero-discharge level and warns once.
    allVelocities(-0.5, 0);
    ratingCurves();
    ratingCurves();
    EXPECT_NEAR(Csource[bottom(3, 3)] / 1e30, 0.5, 1e-12);
    const std::string l = log();
    const std::string warn = "Warning: G 28 record 1 has a negative discharge, level set to 0.500000\n";
    EXPECT_EQ(l.find(warn), l.rfind(warn));
    EXPECT_NE(l.find(warn), std::string::npos);
    G28Count = 0;
}

TEST_F(BlockSolverTest, RatingCurveOutsideTheGridEndsTheRun) {
    G28Count = 1;
    G28List[0] = {2, 40, 3, 3, 0.5, 2.0, 2.0};
    EXPECT_EXIT(ratingCurves(), ::testing::ExitedWithCode(exitStatus(-1)), "");
    EXPECT_TRUE(logHas("Error for G 28 in the control file, 1 occurrence\n"));
    G28Count = 0;
}

TEST_F(BlockSolverTest, ReferenceRaisesTheStartingLevels) {
    Fint(36) = 9;
    GlobZRef = 1.3;
    assembleLevelEquation9();
    fixReferenceLevels();
    EXPECT_EQ(Cap[bottom(2, 2)], 1e20);
    EXPECT_NEAR(Csource[bottom(2, 2)], 1.3e20, 1e6);
    EXPECT_EQ(Cf[bottom(4, 4)], 1.3);
}

TEST_F(BlockSolverTest, DiagnosticReportsOnlyMeaningfulColumns) {
    Fint(36) = 7;
    assembleLevelEquation8();
    const int quiet = bottom(3, 3), loud = bottom(4, 4), nan = bottom(2, 4);
    Cap[quiet] = Cap[loud] = 1e-6;
    Cf[quiet] = 1e-12;
    Cf[loud] = 0.2;
    Cf[nan] = std::numeric_limits<double>::quiet_NaN();
    checkSurfaceEquation(7);
    const std::string l = log();
    EXPECT_EQ(l.find("cell " + std::to_string(quiet) + "\n"), std::string::npos);
    EXPECT_NE(l.find("Warning, strange values in surface algorithm, F 36 7, cell " + std::to_string(loud) + "\n"),
              std::string::npos);
    EXPECT_NE(l.find("cell " + std::to_string(nan) + "\n"), std::string::npos);
    EXPECT_TRUE(logHas("Called from location 7\n"));
    EXPECT_TRUE(logHas("Froude no.: "));
    EXPECT_TRUE(logHas("Surface sums: Cap = "));
    EXPECT_EQ(Cf[loud], 0.2);  // nothing is corrected
}

// Location 9 (the multigrid pass of the level solver) with F 1 D lists the
// first twelve block records, however many blocks there are.
TEST_F(BlockSolverTest, DiagnosticAfterTheMultigridPassListsTwelveBlocks) {
    Fint(36) = 9;
    assembleLevelEquation9();
    for (const char f1 : {'E', 'D'}) {
        SCOPED_TRACE(f1);
        Fletter(1) = f1;
        const std::size_t before = log().size();
        checkSurfaceEquation(9);
        const std::string added = log().substr(before);
        int blocks = 0;
        for (std::size_t at = added.find("Block "); at != std::string::npos; at = added.find("Block ", at + 1)) ++blocks;
        EXPECT_EQ(blocks, f1 == 'D' ? 12 : 0);
        EXPECT_EQ(added.find("Special data for F 369 1: \n") != std::string::npos, f1 == 'D');
        if (f1 == 'D') {
            EXPECT_NE(added.find("Block 1, cellstart 1, cellend " + std::to_string(NoCells) + "\n"), std::string::npos);
            EXPECT_NE(added.find("Block 12, cellstart 0, cellend 0\n\n"), std::string::npos);
        }
        EXPECT_EQ(added.find("Surface sums"), std::string::npos);  // only for F 36 4 and 7
    }
}

TEST_F(BlockSolverTest, UnlistedMethodStillFinishes) {
    Fint(36) = 77;
    Fletter(1) = 'P';
    SurfaceTime = 0;
    surfaceBlockSolver();
    EXPECT_TRUE(ActivityText.equals("End Surface "));
    EXPECT_TRUE(logHas("Surface genereation time: "));
    EXPECT_GE(SurfaceTime, 0.0);
}

TEST_F(BlockSolverTest, UniformShiftPutsTheReferenceAtItsLevel) {
    Fint(36) = 3;
    zval[3][3][nk] = 1.2;
    GlobZRef = 1.1;
    surfaceBlockSolver();
    EXPECT_NEAR(zval[2][2][nk], 1.1, 1e-12);
    EXPECT_NEAR(zval[3][3][nk], 1.3, 1e-12);
    EXPECT_NEAR(zval[3][3][nk + 1], 1.3, 1e-12);
}

TEST_F(BlockSolverTest, Method9SolvesAndMovesTheSurface) {
    Fint(36) = 9;
    Fint(322, 1) = 1;
    Freal(345) = 1e-12;
    Fint(239, 2) = 500;
    Freal(466) = 1.0;
    for (int c = 1; c <= NoCells; ++c) Fflux[Csurfw[c]] = Fflux[Csurfs[c]] = 50;
    GlobZRef = 1.05;
    surfaceBlockSolver();
    EXPECT_TRUE(ActivityText.equals("End Surface "));
    // Still water with the reference raised: the whole surface follows it.
    EXPECT_NEAR(Cf[bottom(4, 4)], 1.05, 1e-5);
}

TEST_F(BlockSolverTest, CorrectionSpreadsToThePointsDownstream) {
    Greal(6, 4) = 1.0;
    allVelocities(0, 0);
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 4; ++j) Cf[bottom(i, j)] = 0.01 * i + 0.001 * j;
    // Grid point (3, 3) is the corner of columns (3,3) (3,4) (4,4) (4,3); with
    // all of them still every weight is the floor and the mean is plain.
    levelsFromCorrection();
    EXPECT_NEAR(zval[3][3][nk], 1.0 + (0.03 + 0.003 + 0.03 + 0.004 + 0.04 + 0.004 + 0.04 + 0.003) / 4, 1e-9);
    EXPECT_EQ(zval[3][3][nk + 1], zval[3][3][nk]);
}

// The pressures rise against the flow (towards low i). Each corner point of
// the reference column (2, 2) also reads the columns beside it, so the plain
// rule set that column's top (the mean of its corners) above the reference
// level, and every continuation from koosurf.t began from the raised top.
// The levels keep the pressure's shape and that top stands at the level.
TEST_F(BlockSolverTest, PressureLevelsHoldTheReferenceColumnTop) {
    Fint(36) = 0;
    Greal(6, 4) = 1.0;
    GlobZRef = 1.0;
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 4; ++j)
            for (int c = bottom(i, j); c; c = c == top(i, j) ? 0 : Ccellt[c]) Cpres[c] = 98.1 * (6 - i) + 9.81 * j;
    GlobPresRef = Cpres[top(2, 2)];
    levelsFromPressure();
    const double referenceTop = 0.25 * (zval[1][1][nk] + zval[2][1][nk] + zval[2][2][nk] + zval[1][2][nk]);
    EXPECT_NEAR(referenceTop, 1.0, 1e-12);
    // Grid points (2, 2) and (3, 2) read columns 2-3 and 3-4 along i: the same
    // pressure step between them as between their levels.
    const double step = 0.5 * ((Cpres[top(2, 2)] + Cpres[top(2, 3)]) - (Cpres[top(4, 2)] + Cpres[top(4, 3)])) / 2;
    EXPECT_NEAR(zval[2][2][nk] - zval[3][2][nk], step * LevelPerPascal, 1e-12);
}

TEST_F(BlockSolverTest, PressureRuleMovesATenth) {
    Fint(36) = 0;
    Greal(6, 4) = 0.1;
    GlobPresRef = 0;
    GlobZRef = 1.0;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 981;  // 0.1 m of head everywhere
    levelsFromPressure();
    EXPECT_NEAR(zval[3][3][nk], 1.0 + 0.1 * 981 * 1.01937e-4, 1e-9);
}

// --- the methods of F 36 -----------------------------------------------------

TEST_F(BlockSolverTest, EveryMethodEndsWithTheFinishingStep) {
    // F 36 5, 6, 10 and 30 hand over to depthContinuity, waterLevelEquation
    // and backwaterLevels, whose own tests check what they compute.
    const int cases[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30, -4};
    Fletter(1) = 'P';
    for (const int f36 : cases) {
        SCOPED_TRACE(::testing::Message() << "F 36 " << f36);
        Fint(36) = f36;
        SurfaceUpdated = 0;
        SurfaceTime = 1.0;
        ActivityText.set("");
        const std::size_t before = log().size();
        surfaceBlockSolver();
        EXPECT_TRUE(ActivityText.equals("End Surface "));
        EXPECT_EQ(SurfaceUpdated.load(), 1);
        const std::string added = log().substr(before);
        EXPECT_EQ(added.find("Surface genereation time: "), added.rfind("Surface genereation time: "));
        EXPECT_NE(added.find("Surface genereation time: "), std::string::npos);
        EXPECT_GT(SurfaceTime, 1.0);
    }
    // Without F 1 P no timing line.
    Fletter(1) = 'N';
    Fint(36) = 0;
    const std::size_t before = log().size();
    SurfaceTime = 1.0;
    surfaceBlockSolver();
    EXPECT_EQ(log().substr(before).find("genereation"), std::string::npos);
    EXPECT_EQ(SurfaceTime, 1.0);
}

TEST_F(BlockSolverTest, UnopenableLogEndsTheRunWithMinusThree) {
    Fint(36) = 0;
    Fletter(1) = 'P';
    std::remove("ravavu");
    ASSERT_EQ(mkdir("ravavu", 0755), 0);
    EXPECT_EXIT(surfaceBlockSolver(), ::testing::ExitedWithCode(exitStatus(-3)), "");
    rmdir("ravavu");
}

// Still water with the reference raised by 5 cm: every correction method pins
// the reference column to +0.05 and leaves the others at 0; the grid point
// whose only wet column is the reference one rises by the full correction.
TEST_F(BlockSolverTest, CorrectionMethodsCarryTheReferencePin) {
    struct Case {
        int f36, f282;
    };
    for (const Case k : {Case{4, 0}, Case{8, 0}, Case{7, 0}, Case{7, 1}}) {
        SCOPED_TRACE(::testing::Message() << "F 36 " << k.f36 << " F 282 " << k.f282);
        build();
        Fint(36) = k.f36;
        Fint(282) = k.f282;
        Fint(239, 1) = 20;  // sweeps of the nine-point solver
        Fint(239, 2) = 200;
        Freal(345) = 1e-12;
        Greal(6, 4) = 1.0;
        Fletter(1) = 'E';
        GlobZRef = 1.05;
        const std::size_t before = log().size();
        surfaceBlockSolver();
        EXPECT_NEAR(Cf[bottom(2, 2)], 0.05, 1e-9);
        EXPECT_NEAR(Cf[bottom(3, 3)], 0.0, 1e-12);
        EXPECT_NEAR(zval[1][1][nk], 1.05, 1e-9);
        EXPECT_EQ(zval[1][1][nk + 1], zval[1][1][nk]);
        EXPECT_NEAR(zval[4][4][nk], 1.0, 1e-12);
        // The diagnostic of F 1 E sums the equation for F 36 4 and 7 only.
        const bool sums = log().substr(before).find("Surface sums: ") != std::string::npos;
        EXPECT_EQ(sums, k.f36 != 8);
    }
}

// F 36 7 in nested grids: with more than one interface face and F 261 4 a
// cell named by Cfix keeps the value of the cell it names.
TEST_F(BlockSolverTest, NestedCellsArePinnedToTheirParents) {
    fresh([] {
        Fint(65, 4) = 2;  // the Cfix array exists
        Fint(271) = 3;    // and the kept correction
    });
    ASSERT_NE(Cfix, nullptr);
    ASSERT_NE(Csurfacework, nullptr);
    struct Case {
        int interfaces, f261;
        bool pinned;
    };
    const Case cases[] = {{2, 4, true}, {1, 4, false}, {2, 3, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.interfaces << " interface faces, F 261 " << k.f261);
        Fint(36) = 7;
        Fint(239, 1) = 5;
        Fint(261, 1) = k.f261;
        NoInterfaceFaces = k.interfaces;
        // The parent cell lies outside the cell range of this equation.
        CellLast = NoCells - 1;
        Cf[NoCells] = 0.3;
        Cfix[bottom(3, 3)] = NoCells;
        Fint(271) = 3;
        surfaceBlockSolver();
        EXPECT_NEAR(Cf[bottom(3, 3)], k.pinned ? 0.3 : 0.0, 1e-12);
        EXPECT_NEAR(Cf[bottom(3, 2)], 0.0, 1e-12);
        CellLast = NoCells;
    }
}

TEST_F(BlockSolverTest, PressureMethodsMoveEveryPoint) {
    for (const int f36 : {0, 2}) {
        SCOPED_TRACE(f36);
        build();
        Fint(36) = f36;
        Greal(6, 4) = 0.1;
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = 981;
        surfaceBlockSolver();
        EXPECT_NEAR(zval[3][3][nk], 1.0 + 0.1 * 981 * LevelPerPascal, 1e-9);
        EXPECT_NEAR(zval[1][4][nk + 1], 1.0 + 0.1 * 981 * LevelPerPascal, 1e-9);
    }
}

TEST_F(BlockSolverTest, ReferenceLevelFallsByThePressureOfItsColumn) {
    Fint(36) = 10;
    Cpres[bottom(2, 2)] = 981;
    Cpres[top(2, 2)] = -5000;  // only the lowest cell counts
    surfaceBlockSolver();
    EXPECT_NEAR(GlobZRef, 1.0 - 981 * 1.01937e-4, 1e-12);
    // The change is permanent: the next update starts from it.
    surfaceBlockSolver();
    EXPECT_NEAR(GlobZRef, 1.0 - 2 * 981 * 1.01937e-4, 1e-12);
}

// --- level updates of the grid points ------------------------------------------

// References (2, 2) and (3, 3); grid point (2, 2) lies halfway between the
// centres of their lowest cells, (1, 1) a quarter of the way.
TEST_F(BlockSolverTest, PointHalfwayBetweenTwoReferencesTakesTheirMean) {
    Fint(36) = 0;
    Greal(6, 4) = 1.0;
    GlobPresRef = 0;
    GlobZRef = 1.0;
    iPres2 = 3;
    jPres2 = 3;
    PresRef2 = 981;
    ZRef2 = 1.2;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 490.5;  // the mean of both reference pressures
    Gint(6, 2) = 1;
    levelsFromPressure();
    EXPECT_NEAR(zval[2][2][nk], 1.1, 1e-9);
    // Grid point (1, 1) lies three times nearer the first reference: it takes
    // three quarters of that one's pressure and level.
    EXPECT_NEAR(zval[1][1][nk], 1.0 + (490.5 - 0.25 * 981) * LevelPerPascal - (1.0 - 0.75 * 1.0 - 0.25 * 1.2), 1e-9);
    // With one reference the same pressure raises the point by its head.
    zval[2][2][nk] = 1.0;
    Gint(6, 2) = 0;
    levelsFromPressure();
    EXPECT_NEAR(zval[2][2][nk], 1.0 + 490.5 * LevelPerPascal, 1e-9);
}

TEST_F(BlockSolverTest, PressureRuleRaisesToTheFroudeDepth) {
    Greal(6, 4) = 0.1;
    allVelocities(4, 0);
    for (const double f132 : {1.0, 0.4}) {
        SCOPED_TRACE(f132);
        build();
        Freal(132) = f132;
        levelsFromPressure();
        // Bed at 0: the depth becomes 4^2 / (F 132^2 g); F 132 up to 0.5 is off.
        EXPECT_NEAR(zval[3][3][nk], f132 > 0.5 ? 16 / 9.81 : 1.0, 1e-9);
    }
}

// Point (3, 3) would rise by 1 cm, but its east neighbour stands 0.5 m
// higher: with a slope limit of 1 % no level fits both sides.
TEST_F(BlockSolverTest, EmptySlopeWindowLeavesThePoint) {
    Greal(6, 4) = 0.1;
    for (const double f148 : {-0.1, 0.01}) {
        SCOPED_TRACE(f148);
        build();
        Freal(148) = f148;
        for (int i = 3; i <= 4; ++i)
            for (int j = 3; j <= 4; ++j) Cpres[bottom(i, j)] = Cpres[top(i, j)] = 981;
        zval[4][3][nk] = 1.5;
        levelsFromPressure();
        // The reference column's corner (2, 2) reads column (3, 3): the
        // targets are lowered by a quarter of its quarter (the anchor).
        const double anchor = 0.1 * 981 / 16 * LevelPerPascal;
        EXPECT_NEAR(zval[3][3][nk], f148 > 0 ? 1.0 : 1.0 + 0.1 * 981 * LevelPerPascal - anchor, 1e-12);
        EXPECT_NEAR(zval[3][2][nk], 1.0 + 0.1 * 490.5 * LevelPerPascal - anchor, 1e-12);  // inside its window
    }
}

// Column (3, 3) flows east towards the dry column (4, 3): the two grid points
// of its east side rise towards the friction level z_e of the column, by at
// most the Courant number's share of the gap, and never fall.
TEST_F(BlockSolverTest, EdgeLevelsRiseTowardsTheFrictionLevel) {
    Fint(229) = 1;
    const int c = top(3, 3);
    ASSERT_GT(Fvecx[Csurfe[c]], 0.99);
    const double g = std::pow(2 * Ckdist[c], 0.666667) * 50;
    const double ze = 1.0 - Cidist[c] / (g * g);
    struct Case {
        double dt, u, v;
        double share;  // of the gap at point (3, 3)
    };
    const Case cases[] = {{0.25, 1, 0, 0.25}, {10, 1, 0, 1.0}, {0.25, 0, 1, 0.0}, {0.25, -1, 0, 0.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "dt " << k.dt << " u " << k.u << " v " << k.v);
        build();
        zval[4][3][0] = 0;  // dry
        allVelocities(k.u, k.v);
        Freal(17) = k.dt;   // Courant number dt x 1 m/s / 1 m
        zval[3][3][nk] = zval[3][3][nk + 1] = 0.9;
        zval[3][2][nk] = zval[3][2][nk + 1] = 1.2;  // above z_e
        raiseEdgeLevels();
        EXPECT_NEAR(zval[3][3][nk], 0.9 + k.share * (ze - 0.9), 1e-12);
        EXPECT_EQ(zval[3][3][nk + 1], zval[3][3][nk]);
        EXPECT_EQ(zval[3][2][nk], 1.2);
    }
    // Other F 229 values raise nothing.
    build();
    zval[4][3][0] = 0;
    allVelocities(1, 0);
    zval[3][3][nk] = 0.9;
    Fint(229) = 3;
    raiseEdgeLevels();
    EXPECT_EQ(zval[3][3][nk], 0.9);
}

// F 229 2: a fast shallow column between dry north and south columns,
// flowing along them, gets its corners raised to the minimum depth.
TEST_F(BlockSolverTest, ShallowChannelBetweenDrySidesIsDeepened) {
    Fint(229) = 2;
    Freal(94, 1) = 1.5;  // the corners stand 1 m deep
    const int c = bottom(3, 3);
    ASSERT_GT(Fvecy[Csurfn[c]] + Fvecy[Csurfs[c]], 1.9);
    for (const bool along : {true, false}) {
        SCOPED_TRACE(along);
        build();
        zval[3][4][0] = zval[3][2][0] = 0;
        allFroude(0.5);
        allVelocities(along ? 0 : 1, along ? 1 : 0);
        raiseEdgeLevels();
        const double z = along ? 1.0 + 0.5 + 1e-5 : 1.0;
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j) {
                EXPECT_NEAR(zval[i][j][nk], z, 1e-12) << i << "," << j;
                EXPECT_EQ(zval[i][j][nk + 1], zval[i][j][nk]);
            }
    }
}

TEST_F(BlockSolverTest, SolvedCorrectionIsKeptPerBedCell) {
    fresh([] { Fint(271) = 3; });  // the level work array exists
    ASSERT_NE(Csurfacework, nullptr);
    zval[4][4][0] = 0;  // a dry column keeps its value
    const int dryBed = Cbedcell[bottom(4, 4)];
    for (const int f271 : {3, 4, 1, 0}) {
        SCOPED_TRACE(f271);
        Fint(271) = f271;
        for (int b = 1; b <= NoBedCells; ++b) Csurfacework[b] = 0.2;
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 4; ++j) Cf[bottom(i, j)] = 0.01 * i + 0.001 * j;
        relaxLevelCorrection();
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 4; ++j) {
                const int b = Cbedcell[bottom(i, j)];
                const double v = Cf[bottom(i, j)];
                double kept = f271 == 3 ? v : f271 == 4 ? 0.5 * 0.2 + 0.5 * v : 0.2;
                if (b == dryBed) kept = 0.2;
                EXPECT_NEAR(Csurfacework[b], kept, 1e-15) << i << "," << j;
            }
    }
    // Blocks outside the level equation are left alone.
    Fint(271) = 3;
    G26Flag[1] = 0;
    Csurfacework[1] = 0.2;
    relaxLevelCorrection();
    EXPECT_EQ(Csurfacework[1], 0.2);
}

// --- the options of the F 36 7 equation ----------------------------------------

// Centre column (3, 3) of still-level water flowing east (every velocity
// (1, 0)), Froude number 0.5, the east column's top cell 0.01 m of head lower.
// F 278 5 weighs every neighbour 1 so that each option shows alone: Cap 8,
// Csource the east level difference.
TEST_F(BlockSolverTest, OptionsOfTheNinePointEquation7) {
    const double k = LevelPerPascal, jE = 98.1 * k;
    const double s = 1 + 4 / std::sqrt(5.0);  // half the sum of |cos| over the eight neighbours
    const double corner = 2 / std::sqrt(5.0);
    auto froudeOf = [this](int i, int j, double fr) { Bfroude[Cbedcell[bottom(i, j)]] = fr; };
    auto lowHeadEast = [this, k] { Cpres[top(4, 3)] = 2 / k; };  // level difference -2 m
    struct Case {
        const char* name;
        std::function<void()> set;
        double cap, source;
    };
    const Case cases[] = {
        {"plain", [] {}, 8, jE},
        {"F 36 7 weights of F 278 0", [] { Fint(278) = 0; },
         2.03 + 2 * (2 * corner + 0.03), 2.03 * jE},
        {"slope limit", [] { Freal(246, 4) = 0.001; }, 8, 0.002},
        {"F 233 1", [this] { Fint(233) = 1; Cpres[bottom(4, 3)] = 981; }, 8, -981 * k},
        {"F 233 2", [this] { Fint(233) = 2; Cpres[bottom(4, 3)] = 981; }, 8, 1177.2 * k},
        {"F 233 3", [this] { Fint(233) = 3; Cpres[bottom(4, 3)] = 981; }, 8, -981 * k},
        {"F 233 4", [this] { Fint(233) = 4; Cpres[bottom(4, 3)] = 981; }, 8, 1177.2 * k},
        {"F 233 5", [this] { Fint(233) = 5; Cpres[bottom(4, 3)] = 981; }, 8, -441.45 * k},
        {"F 233 6", [this] { Fint(233) = 6; BcolumnPressure[Cbedcell[bottom(4, 3)]] = -196.2; }, 8, 2 * jE},
        {"F 233 7 rising", [this] { Fint(233) = 7; BcolumnPressure[Cbedcell[bottom(4, 3)]] = -196.2; }, 8, 2 * jE},
        {"F 233 7 falling", [this] { Fint(233) = 7; BcolumnPressure[Cbedcell[bottom(4, 3)]] = 196.2; }, 8, -2 * jE},
        {"F 246 1st 2", [&] { Fint(246, 1) = 2; lowHeadEast(); }, 8, -1},
        {"F 246 1st 1 downstream", [&] { Fint(246, 1) = 1; lowHeadEast(); }, 8, -2},
        {"F 246 1st 1 upstream", [this, k] { Fint(246, 1) = 1; Cpres[top(4, 3)] = 0; Cpres[top(2, 3)] = 2 / k; }, 8, -1},
        {"F 246 3rd -2", [&] { Fint(246, 1) = 2; Fint(246, 3) = -2; allFroude(1.5); lowHeadEast(); }, 8, 0.8},
        {"F 246 3rd -3", [&] { Fint(246, 1) = 2; Fint(246, 3) = -3; allFroude(1.5); lowHeadEast(); }, 8, 4},
        {"F 246 3rd -4", [&] { Fint(246, 1) = 2; Fint(246, 3) = -4; allFroude(0.95); lowHeadEast(); }, 8, 0},
        {"F 246 3rd -5", [&] { Fint(246, 1) = 2; Fint(246, 3) = -5; allFroude(1.5); froudeOf(3, 3, 0.5); lowHeadEast(); }, 8, 4},
        {"F 246 3rd -7", [&] { Fint(246, 1) = 2; Fint(246, 3) = -7; allFroude(1.5); lowHeadEast(); }, 8,
         8 * (std::pow(1.5, 0.66666667) - 1)},
        {"F 246 2nd 1 subcritical", [&] { Fint(246, 2) = 1; allFroude(1.0); }, 8 + s, jE},
        {"F 246 2nd 1 supercritical", [&] { Fint(246, 2) = 1; allFroude(1.05); }, 8 + 0.5 * s, jE},
        {"F 246 2nd 3 subcritical", [&] { Fint(246, 2) = 3; allFroude(1.0); }, 8 + s, jE},
        {"F 246 2nd 3 supercritical", [&] { Fint(246, 2) = 3; allFroude(1.2); }, 8 + 0.6 * s, jE},
        // F 278 7 at Fr 2 weighs no neighbour: Cap stays 1e-20.
        {"no weights", [&] { Fint(278) = 7; allFroude(2.0); }, 1e-20, 0},
        {"F 246 2nd 2", [&] { Fint(278) = 7; allFroude(2.0); Fint(246, 2) = 2; }, 1, 0},
        {"F 246 2nd 4", [&] { Fint(278) = 7; allFroude(2.0); Fint(246, 2) = 4; }, 1, std::pow(4.0, 0.3333333) - 1},
        {"F 246 2nd 5", [&] { Fint(278) = 7; allFroude(2.0); Fint(246, 2) = 5; }, 1, 0},
        {"F 352 2nd 1", [&] { Fint(352, 2) = 1; for (int j = 2; j <= 4; ++j) froudeOf(4, j, 1.5); }, 5, 0},
        {"F 352 2nd 2", [&] { Fint(352, 2) = 2; allFroude(1.5); for (int j = 2; j <= 4; ++j) froudeOf(2, j, 0.5); }, 5, jE},
        {"F 352 2nd 3", [&] { Fint(352, 2) = 3; for (int j = 2; j <= 4; ++j) froudeOf(4, j, 1.5); }, 5, 0},
        // F 278 8 weighs downstream neighbours of a subcritical column and
        // upstream ones of a supercritical one: F 352 1st judges by the neighbour.
        {"F 278 8", [&] { Fint(278) = 8; allFroude(1.5); froudeOf(3, 3, 0.5); }, 3, jE},
        {"F 352 1st", [&] { Fint(278) = 8; Fint(352, 1) = 1; allFroude(1.5); froudeOf(3, 3, 0.5); }, 3, 0},
        {"F 283 1", [this] { Fint(283) = 1; allFroude(1.5); Czcenter[top(4, 3)] -= 0.05; }, 9.5, jE - 0.05},
        {"F 283 2", [] { Fint(283) = 2; Freal(94, 1) = 2; }, 8, 0},
        {"F 283 2 deep enough", [] { Fint(283) = 2; Freal(94, 1) = 0.5; }, 8, jE},
        {"F 322", [] { Fint(322, 1) = 2; }, 8 + 2 * 0.5, jE},
        {"F 405", [] { Fint(405) = 1; }, 8 + 1 / 10.0, jE},
        {"outside the level blocks", [] { G26Flag[1] = 0; }, 1e-4, 0},
    };
    fresh([] { Fint(233) = 6; });  // the column pressures exist
    ASSERT_NE(BcolumnPressure, nullptr);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        build();
        Fint(36) = 7;
        Fint(233) = 0;
        Fint(278) = 5;
        Fint(246, 1) = Fint(246, 2) = Fint(246, 3) = 0;
        Fint(352, 1) = Fint(352, 2) = Fint(283) = Fint(322, 1) = Fint(405) = 0;
        Freal(94, 1) = -0.001;
        for (int c = 0; c <= NoCells; ++c) Cpres[c] = 0;
        for (int b = 0; b <= NoBedCells; ++b) BcolumnPressure[b] = 0;
        allVelocities(1, 0);
        allFroude(0.5);
        Cpres[top(4, 3)] = -98.1;
        t.set();
        assembleLevelEquation7();
        const int c = bottom(3, 3);
        EXPECT_NEAR(Cap[c], t.cap, 1e-9);
        EXPECT_NEAR(Csource[c], t.source, 1e-9);
    }
}

// A missing cell of the neighbour column counts with velocity 0, whatever
// element 0 of the velocity arrays holds.
TEST_F(BlockSolverTest, ConvectionReadsAMissingCellAsStill) {
    Fint(36) = 9;
    allVelocities(1, 0);
    Ccellt[bottom(2, 3)] = 0;  // the west column of the centre ends after one cell
    double first = 0;
    for (const double garbage : {0.0, 1e6}) {
        SCOPED_TRACE(garbage);
        Cxvel[0] = Cyvel[0] = garbage;
        assembleLevelEquation9();
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 0;
        addLevelConvection();
        const int c = bottom(3, 3);
        // Depth 1 m x west area 1 m2 x (1 - 0.5) m/s over 2 m, per 2 m2 of bed.
        EXPECT_NEAR(std::fabs(Csource[c]), 0.125, 1e-12);
        if (garbage == 0) first = Csource[c];
        else EXPECT_EQ(Csource[c], first);
    }
}

// A rating-curve line over a dry column writes nothing for it, and one whose
// range starts outside the grid ends the run before anything is read.
TEST_F(BlockSolverTest, RatingCurveSkipsDryColumnsAndChecksLowerBounds) {
    Fint(36) = 9;
    allVelocities(0.5, 0);
    zval[3][3][0] = 0;
    G28Count = 1;
    G28List[0] = {2, 4, 3, 3, 0.5, 2.0, 1.0};
    assembleLevelEquation9();
    Cap[0] = Csource[0] = 0;
    ratingCurves();
    EXPECT_EQ(Cap[0], 0.0);
    EXPECT_EQ(Csource[0], 0.0);
    EXPECT_GE(Cap[bottom(4, 3)], 1e30);
    G28List[0] = {0, 4, 3, 3, 0.5, 2.0, 1.0};
    EXPECT_EXIT(ratingCurves(), ::testing::ExitedWithCode(exitStatus(-1)), "");
    EXPECT_TRUE(logHas("Error for G 28 in the control file, 1 occurrence\n"));
    G28Count = 0;
}

// G 26 flags exist for blocks 1 to 90 only: a block beyond them never takes part.
TEST_F(BlockSolverTest, BlocksBeyondTheFlagTableNeverTakePart) {
    EXPECT_TRUE(isLevelBlock(1));
    G26Flag[91] = 1;
    EXPECT_FALSE(isLevelBlock(91));
    EXPECT_FALSE(isLevelBlock(99));
    EXPECT_FALSE(isLevelBlock(0));
}

}  // namespace
