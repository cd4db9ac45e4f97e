// The surface block solver and its column level equations on a box of 3 x 3
// two-cell columns (2 m along x, 1 m across, 1 m deep). Block 1 has the
// columns i 2..4, j 2..4; the centre column is (3, 3).
#include "core/linsolve/level_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f1.h"
#include "core/model/pending_calls.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/block_level_updates.h"
#include "core/surface/column_level_equations.h"
#include "core/surface/surface_block_solver.h"
#include "core/surface/surface_log.h"
#include "core/surface/surface_update.h"
#include "core/surface/weir_factors.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

class BlockSolverTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        setPendingRecording(true);
        resetSurfaceLog();
        resetSurfaceNotes();
        resetPendingCalls();
        WeirSlopeFactor = 1.0;
        spec.nx1 = 3;
        spec.ny = 3;
        spec.nz = 2;
        spec.dx = 2.0;
        spec.dy = 1.0;
        Freal(17) = 10;
        Fint(36) = 8;  // the corner coefficients exist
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
    EXPECT_EXIT(ratingCurves(), ::testing::ExitedWithCode(255), "");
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

TEST_F(BlockSolverTest, PressureRuleMovesATenth) {
    Fint(36) = 0;
    Greal(6, 4) = 0.1;
    GlobPresRef = 0;
    GlobZRef = 1.0;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 981;  // 0.1 m of head everywhere
    levelsFromPressure();
    EXPECT_NEAR(zval[3][3][nk], 1.0 + 0.1 * 981 * 1.01937e-4, 1e-9);
}

}  // namespace
