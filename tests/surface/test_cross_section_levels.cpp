// Minimum water levels per cross-section (F 371): the minimum-depth table,
// the clearing of the level fields and the rules of options 1-11, on box
// channels whose block 1 has the columns i 2..nx1+1, j 2..ny+1 (grid points
// i 1..nx1+1, j 1..ny+1), with hand-set speeds, fluxes, levels and column
// hydraulics.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/backwater.h"
#include "core/surface/cross_section_levels.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace {
namespace cross_section_levels_test {

namespace {

constexpr double G = 9.81;

class CrossSectionLevels : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetSectionLevelNotes();
    }

    // Block 1 of nx x ny columns of 1 m x 1 m, nz cells over 1 m of water on
    // a bed at 0; no cell moves.
    void build(int option, int nx, int ny, int nz = 2) {
        Fint(371, 1) = option;
        Fint(351, 1) = 1;  // the surface estimate exists
        spec.nx1 = nx;
        spec.ny = ny;
        spec.nz = nz;
        spec.dz = 1.0 / nz;
        buildBoxGrid(spec);
        ensureDischargeGroups();
    }
    int bottom(int i, int j) const { return boxCell(spec, i - 2, j - 2, 0); }
    int bedCell(int i, int j) const { return pointbed[i][j]; }
    double& minLevel(int i, int j) { return Bminwaterlevel[pointbed[i][j]]; }
    void setSpeed(int i, int j, double u) {
        for (int c = bottom(i, j); c; c = Ccellt[c]) Cxvel[c] = u;
    }
    int iend() const { return BlockTable[1].iend; }
    int jend() const { return BlockTable[1].jend; }
};

}  // namespace

TEST_F(CrossSectionLevels, MinimumDepthOfEveryOption) {
    Freal(94, 1) = 0.2;
    Freal(94, 2) = 0.03;
    ensureDischargeGroups();
    DischargeGroups[1].discharge = 2000;  // 2 m3/s
    Freal(351, 2) = 0.8;
    const double d1 = 0.2, d2 = 0.03;
    struct Case {
        int options[6];
        double f;
    };
    const Case cases[] = {
        {{1, 11, 12, 36, 62}, 1.5 * d1},  {{2, 13, 65}, d1},          {{3, 14, 19}, 0.5 * d1},
        {{5, 15, 25}, 3 * d1},            {{26}, 2 * d1},             {{61}, 1.1 * d1},
        {{18, 27, 37, 57}, d2},           {{4, 17, 28, 38, 58}, 2 * d2}, {{6, 16, 29, 39, 59}, 3 * d2},
        {{63}, 10 * d2},                  {{60}, 0.0},                {{64}, std::pow(2.0 / (G * 0.8), 0.33333333)},
        {{7, 8, 9, 10, 20, 56}, 0.05},    {{21, 22, 23, 24, 30, 35}, 0.05},
    };
    for (const Case& k : cases)
        for (int option : k.options) {
            if (option == 0) break;
            EXPECT_NEAR(sectionMinimumDepth(option), k.f, 1e-15) << option;
        }
}

TEST_F(CrossSectionLevels, EveryCallStartsFromClearedFields) {
    build(66, 3, 4);  // no rule of its own: only the clearing acts
    for (int b = 1; b <= NoBedCells; ++b) {
        Bminwaterlevel[b] = 3.0;
        Bsurfacework[b] = 3.0;
        Bsurfaceestimate[b] = 3.0;
    }
    for (int n = 0; n < SurfaceListSize; ++n) SurfaceList[n] = 7;
    Cxvel[0] = Cyvel[0] = 5;
    crossSectionLevels();
    for (int b = 1; b <= NoBedCells; ++b) {
        EXPECT_EQ(Bminwaterlevel[b], -1000.0);
        EXPECT_EQ(Bsurfacework[b], -10.0);
        EXPECT_EQ(Bsurfaceestimate[b], -1000.0);
    }
    for (int n = 0; n < SurfaceListSize; ++n) ASSERT_EQ(SurfaceList[n], 0) << n;
    EXPECT_EQ(Cxvel[0], 0.0);
    EXPECT_EQ(Cyvel[0], 0.0);

    // Option 9 keeps the levels where it does not reach: a dry grid line.
    Fint(371, 1) = 9;
    GroupDischarge[1] = 500;
    for (int b = 1; b <= NoBedCells; ++b) Bminwaterlevel[b] = 3.0;
    for (int j = 2; j <= jend(); ++j) zval[3][j][0] = 0;
    crossSectionLevels();
    EXPECT_EQ(minLevel(3, 2), 3.0);
    EXPECT_EQ(Bsurfacework[bedCell(3, 2)], -10.0);
    EXPECT_NE(minLevel(2, 2), 3.0);
}

TEST_F(CrossSectionLevels, ThirdLowestFlowingBed) {
    build(2, 2, 6);  // f = d1; the points j 2..6 are walked, not j 7
    Freal(94, 1) = 0.1;
    const int i = 2;
    const double beds[] = {0, 0, 0.9, 0.9, 0.5, 0.2, 0.2, 0.0};  // by j
    const double levels[] = {0, 0, 1.1, 1.15, 1.2, 1.3, 1.4, 1.6};
    for (int j = 1; j <= 7; ++j) {
        zval[i][j][1] = beds[j];
        zval[i][j][nk] = levels[j];
    }
    // Fast at j 4 and 5: the points 4, 5 and 6 (the one after a fast one) flow.
    setSpeed(i, 4, 0.5);
    setSpeed(i, 5, 0.3);
    crossSectionLevels();
    // b1 = 0.2 (j 5), b2 = 0.2 (j 6: a tie goes to the later rank), b3 = 0.5 (j 4).
    for (int j = 2; j <= 7; ++j) {
        EXPECT_NEAR(minLevel(i, j), 0.5 + 0.1, 1e-12) << j;
        EXPECT_NEAR(Bsurfacework[bedCell(i, j)], 0.2 + 0.1 - 1.4, 1e-12) << j;
    }
    // The other line has no flowing point: -10 + f.
    EXPECT_NEAR(minLevel(3, 4), -10 + 0.1, 1e-12);
    EXPECT_NEAR(Bsurfacework[bedCell(3, 4)], -10 + 0.1, 1e-12);

    // Two flowing points only, 5 and 6 (the last point, 7, is not walked): -10 + f.
    setSpeed(i, 4, 0);
    setSpeed(i, 5, 0.5);
    setSpeed(i, 7, 0.5);
    crossSectionLevels();
    EXPECT_NEAR(minLevel(i, 2), -10 + 0.1, 1e-12);
}

TEST_F(CrossSectionLevels, RunsOfWetColumnsGetTheirFroudeSplitLevel) {
    build(8, 2, 6, 4);
    FroudeSplit = 0.8;
    const int i = 2;
    // Column 5 is dry: runs j 2..4 and 6..7, with their own fluxes per cell.
    Bcellb[bedCell(i, 5)] = 0;
    auto setFlux = [&](int j, double q) {
        for (int c = bottom(i, j); c; c = Ccellt[c]) Fflux[Csurfe[c]] = Fflux[Csurfw[c]] = q;
    };
    for (int j = 2; j <= 4; ++j) setFlux(j, 250);  // 1 m3/s per m of width over 4 cells
    for (int j = 6; j <= 7; ++j) setFlux(j, 500);
    crossSectionLevels();
    // Bed + the depth at which q / (h sqrt(g h)) = FroudeSplit.
    auto critical = [](double q) { return std::pow(q * q / (G * 0.8 * 0.8), 1.0 / 3); };
    for (int j = 2; j <= 4; ++j) EXPECT_NEAR(minLevel(i, j), critical(1.0), 1e-5) << j;
    for (int j = 6; j <= 7; ++j) EXPECT_NEAR(minLevel(i, j), critical(2.0), 1e-5) << j;
    EXPECT_EQ(minLevel(i, 5), -1000.0);
}

TEST_F(CrossSectionLevels, FroudeSplitLevelOfEachCellRow) {
    build(9, 4, 5);
    Freal(94, 1) = 0.05;
    GroupDischarge[1] = 2000;  // 2 m3/s over 5 m
    FroudeSplit = 1.0;
    // A sloping bed: each row has its own level.
    for (int i = 1; i <= iend(); ++i)
        for (int j = 1; j <= jend(); ++j) zval[i][j][1] = 0.1 * (iend() - i);
    froudeSectionLevels();
    for (int i = 2; i <= iend(); ++i) {
        const double z = minLevel(i, 3);
        EXPECT_NEAR(sectionHydraulics(i, 2.0, z), 1.0, 0.01) << i;
        for (int j = 2; j <= jend(); ++j) EXPECT_EQ(minLevel(i, j), z);
    }
    EXPECT_FALSE(log().find("Warning, F 371 9") != std::string::npos);

    // Water levels above 10000: a warning per column, the level is still found.
    for (int j = 1; j <= jend(); ++j) zval[4][j][nk] = zval[3][j][nk] = 2e4;
    stimet = 30;
    froudeSectionLevels();
    EXPECT_NE(log().find("Warning, F 371 9 has too high water level as input for time 30.000000 cross-section 4, "
                         "point 2, wlevel = 20000.000000\n"),
              std::string::npos);
    EXPECT_NEAR(sectionHydraulics(4, 2.0, minLevel(4, 3)), 1.0, 0.01);

    // No discharge: no level has the Froude number; 2 d1 over the lowest bed.
    GroupDischarge[1] = 0;
    froudeSectionLevels();
    const std::string text = log();
    EXPECT_NE(text.find("Warning, F 371 9 algorithm failed for time 30.000000 cross-section 2, wlevel = "),
              std::string::npos);
    EXPECT_NEAR(minLevel(2, 3), 2 * 0.05 + 0.5 * (zval[1][3][1] + zval[2][3][1]), 1e-12);
}

TEST_F(CrossSectionLevels, WarningWithoutALogEndsTheRun) {
    build(9, 2, 3);
    GroupDischarge[1] = 0;
    EXPECT_EXIT(
        {
            std::filesystem::remove("ravavu");
            std::filesystem::create_directory("ravavu");
            froudeSectionLevels();
        },
        ::testing::ExitedWithCode(exitStatus(-3)), "");
}

TEST_F(CrossSectionLevels, FroudeRiseOfFastColumns) {
    struct Case {
        int option;
        double froude;
        bool raised;
        double w;  // the depth the column is raised to
    };
    const double depth = 0.5, split = 1.5;
    const Case cases[] = {
        {10, 4.0, true, depth * std::pow(3.0 / split, 0.6666666667)},  // counts as 3
        {11, 2.0, true, depth * std::pow(2.0 / split, 0.6666666667)},
        {10, 1.5, false, 0},  // at FroudeSplit: no rise
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.option << " " << k.froude);
        releaseCaseArrays();
        resetCaseState();
        build(k.option, 4, 4);
        FroudeSplit = split;
        const int i = 3, j = 3, b = bedCell(i, j);
        Bfroude[b] = k.froude;
        Bdepth[b] = depth;
        // Corner beds 0, 0.1, 0.2, 0.3.
        zval[i][j][1] = 0.0;
        zval[i - 1][j][1] = 0.1;
        zval[i][j - 1][1] = 0.2;
        zval[i - 1][j - 1][1] = 0.3;
        crossSectionLevels();
        const double e = k.option == 10 ? 0.5 * 0.0 + 0.125 * 0.6 : 0.15;
        if (!k.raised) {
            for (int c = 1; c <= NoBedCells; ++c) EXPECT_EQ(Bminwaterlevel[c], -1000.0);
            continue;
        }
        EXPECT_NEAR(minLevel(i, j), e + k.w, 1e-9);
        for (const auto& n : {std::pair<int, int>{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}})
            EXPECT_NEAR(minLevel(n.first, n.second), e + 0.6 * k.w, 1e-9);
        EXPECT_EQ(minLevel(i + 1, j + 1), -1000.0);
    }
}

TEST_F(CrossSectionLevels, CriticalLineLevelNotSelectedByAnOption) {
    build(1, 2, 4);
    FroudeSplit = 1.0;
    GroupDischarge[1] = 5000;
    const int i = 2;
    for (int j = 2; j <= 5; ++j)
        for (int c = bottom(i, j); c; c = Ccellt[c]) Fflux[Csurfe[c]] = Fflux[Csurfw[c]] = 1000;
    criticalLineLevels();
    // 8 m3/s over 4 m (two cells per column), above 0.9 of group 1.
    const double expected = std::pow(8.0 * 8.0 / (4.0 * 4.0 * G), 0.333333333);
    for (int j = 2; j <= 5; ++j) EXPECT_NEAR(minLevel(i, j), expected, 1e-9);
    // The next line shares only the faces between the two: 4 m3/s, below
    // 0.9 of group 1.
    EXPECT_NEAR(minLevel(3, 2), std::pow(4.5 * 4.5 / (16 * G), 0.333333333), 1e-9);
}

}  // namespace cross_section_levels_test
}  // namespace
