// Monitoring outputs of the sediment run on small box grids: the braiding
// index (run counting, thalweg, drop report, period averages, halt), the bed
// histories, the cross-section budget "profiles" and the vertical profiles.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/interres_file.h"
#include "core/results/sediment_budget.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {
namespace sediment_budget_test {

namespace {

using ::testing::ExitedWithCode;

// The bed shear the index reads from a k of x / 300, so that equal shears
// and levels compare exactly.
double shear(double x) { return 300.0 * (x / 300.0); }

std::vector<double> numbersOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

class SedimentBudgetTest : public CaseFolderTest {
protected:
    void build(const BoxGridShape& s) {
        shape_ = s;
        buildBoxGrid(s);
        for (int n = 1; n <= NoBlocks; ++n) BlockTable[n].active = 1;
    }
    // Lowest cell of column (i, j) of block 1.
    int bottom(int i, int j) const { return boxCell(shape_, i - 2, j - 2, 0); }
    void setShear(int i, int j, double x) { Ckinen[bottom(i, j)] = x / 300.0; }
    void braidingLevels(int first, double s1, double s2, double s3, double s4, int n) {
        Fint(368, 1) = first;
        Freal(368, 2) = shear(s1);
        Freal(368, 3) = shear(s2);
        Freal(368, 4) = shear(s3);
        Freal(368, 5) = shear(s4);
        Fint(368, 6) = n;
    }
    std::vector<std::string> braidedRows() const { return linesOf(readFile("braided")); }

    BoxGridShape shape_;
};

// ---- braiding index --------------------------------------------------------

struct RunCase {
    const char* name;
    double shears[5];
    int minLength;
    int dryColumn;        // j of a column without cells, 0 none
    int shallowColumn;    // j of a column whose four corners hold no water, 0 none
    double expected[7];   // R(s2), R(s3), R(s4), R(s1), R(wet), R(depth), edges
};

TEST_F(SedimentBudgetTest, RunCountingAlongOneLine) {
    const double t = 0.2, m = 0.05;
    const RunCase cases[] = {
        // A column between s1 and s2 keeps the s2 run open; shear equal to s3 does not exceed it.
        {"middle column keeps the run", {t, t, m, t, t}, 4, 0, 0, {1, 0, 0, 1, 1, 1, 1}},
        {"run of N reaching the last column", {0, t, t, t, t}, 4, 0, 0, {1, 0, 0, 1, 1, 1, 1}},
        {"open but unchanged at the last column", {t, t, t, t, m}, 4, 0, 0, {0, 0, 0, 1, 1, 1, 1}},
        {"short runs", {t, t, t, 0, t}, 4, 0, 0, {0, 0, 0, 0, 1, 1, 1}},
        {"a dry column splits the runs", {t, t, t, t, t}, 2, 4, 0, {2, 0, 0, 2, 2, 1, 1}},
        {"zero depth at the last column ends the depth run", {t, t, t, t, t}, 5, 0, 6, {1, 0, 0, 1, 1, 0, 1}},
        {"edge shear of exactly 0.01", {0.01, t, t, t, 0.01}, 3, 0, 0, {0, 0, 0, 1, 1, 1, 0}},
        {"edge shear above 0.01", {0.0101, t, t, t, 0}, 3, 0, 0, {1, 0, 0, 1, 1, 1, 1}},
    };
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 5;
    for (const RunCase& c : cases) {
        resetCaseState();
        std::remove("braided");
        build(s);
        braidingLevels(3, 0.001, 0.1, 0.2, 0.3, c.minLength);  // the last line only: n = 1
        for (int j = 2; j <= 6; ++j) setShear(3, j, c.shears[j - 2]);
        if (c.dryColumn) zval[3][c.dryColumn][0] = 0;
        if (c.shallowColumn)
            for (int i = 2; i <= 3; ++i)
                for (int j = c.shallowColumn - 1; j <= c.shallowColumn; ++j) zval[i][j][nk] = zval[i][j][1];
        braidingIndex();
        const std::vector<std::string> rows = braidedRows();
        ASSERT_EQ(rows.size(), 1u) << c.name;
        const std::vector<double> v = numbersOf(rows[0]);
        ASSERT_EQ(v.size(), 9u) << c.name;
        const double got[7] = {v[1], v[2], v[3], v[4], v[5], v[6], v[8]};
        for (int k = 0; k < 7; ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-6) << c.name << " column " << k;
    }
}

TEST_F(SedimentBudgetTest, ShearEqualToALevelDoesNotExceedIt) {
    BoxGridShape s;
    s.nx1 = 1;
    s.ny = 5;
    build(s);
    braidingLevels(2, 0.001, 0.1, 0.2, 0.3, 4);
    for (int j = 2; j <= 6; ++j) setShear(2, j, 0.1);
    braidingIndex();
    const std::vector<double> v = numbersOf(braidedRows().at(0));
    EXPECT_EQ(v[1], 0);  // s2 = 0.1 is never exceeded
    EXPECT_EQ(v[4], 1);  // s1 is, over all five columns
}

TEST_F(SedimentBudgetTest, ThalwegFollowsTheLowestBed) {
    BoxGridShape s;
    s.nx1 = 3;
    s.ny = 3;
    build(s);
    Fint(378) = 1;
    stimet = 5;
    auto bed = [&](int i, int j, double z) { Czcenter[bottom(i, j)] = z + Ckdist[bottom(i, j)]; };
    // Line 2: a tie between the two edge columns, the smaller j wins.
    bed(2, 2, 0.1);
    bed(2, 3, 0.3);
    bed(2, 4, 0.1);
    // Line 3: the middle column between a lower south and a higher north neighbour.
    bed(3, 2, 0.2);
    bed(3, 3, 0.0);
    bed(3, 4, 0.4);
    // Line 4: no cells; the previous line's cell is taken again.
    for (int j = 2; j <= 4; ++j) zval[4][j][0] = 0;
    braidingIndex();

    const double zt = Czcenter[bottom(3, 3)], zN = Czcenter[bottom(3, 4)], zS = Czcenter[bottom(3, 2)];
    const double vertex = 1.5 - 0.5 * (zN - zS) / (zN + zS - 2 * zt);
    char expected[256];
    std::snprintf(expected, sizeof expected, "\n\nTime 5.000000 sec.\n0.500000 0.500000 0.100000\n1.500000 %lf "
                  "0.000000\n1.500000 %lf 0.000000\n", vertex, vertex);
    EXPECT_EQ(readFile("thalweg"), expected);
    // Path: (0.5, 0.5) to (1.5, 1.5), then no move; straight: two cell lengths per step.
    const std::vector<double> v = numbersOf(braidedRows().at(0));
    EXPECT_NEAR(v[7], std::sqrt(2.0) / 2, 1e-6);

    // Appended, never truncated.
    stimet = 6;
    braidingIndex();
    EXPECT_EQ(countOf(readFile("thalweg"), "Time "), 2);
    EXPECT_EQ(braidedRows().size(), 2u);
}

TEST_F(SedimentBudgetTest, DropReportAndPeriodAverages) {
    BoxGridShape s;
    s.nx1 = 1;
    s.ny = 5;
    build(s);
    braidingLevels(2, 0.001, 0.1, 0.2, 0.3, 1);
    Freal(17) = 10;
    BraidingPrevious = 0;
    BraidingSum1 = BraidingSum2 = BraidingSum3 = 0;
    // Three channels: BI 3.
    for (int j = 2; j <= 6; ++j) setShear(2, j, j % 2 == 0 ? 0.2 : 0);
    stimet = 1000;
    braidingIndex();
    EXPECT_EQ(BraidingPrevious, 3);
    EXPECT_EQ(BraidingSum1, 3);
    // No channel above s2 in the second period: a drop below 0.3 x 3.
    for (int j = 2; j <= 6; ++j) setShear(2, j, 0.05);
    zval[2][3][nk] = 1.25;
    stimet = 300000;
    braidingIndex();
    EXPECT_EQ(countOf(log(), "Drop in BI index, 3.000000 -> 0.000000, wl downstream 1.250000, wl upstream "
                             "1.250000\n\n"),
              1);
    EXPECT_EQ(BraidingSum2, 0);
    // One channel; 755999 lies outside the averaging window.
    for (int j = 2; j <= 6; ++j) setShear(2, j, j == 4 ? 0.2 : 0);
    stimet = 755999;
    braidingIndex();
    EXPECT_EQ(BraidingSum3, 1);
    EXPECT_EQ(countOf(readFile("braided"), "Averaged BI"), 0);
    // At 756000 with F 17 = 10 each sum is divided by 252.
    BraidingSum1 = 504;
    BraidingSum2 = 252;
    stimet = 756000;
    braidingIndex();
    EXPECT_EQ(BraidingSum1, 2);
    EXPECT_EQ(BraidingSum2, 1);
    EXPECT_NEAR(BraidingSum3, 2.0 / 252, 1e-15);
    EXPECT_EQ(braidedRows().back(), "Averaged BI: 2.000000 1.000000 0.007937");
    EXPECT_EQ(countOf(log(), "Drop in BI index"), 1);
}

TEST_F(SedimentBudgetTest, HaltWhenNoChannelFlows) {
    BoxGridShape s;
    s.nx1 = 1;
    s.ny = 5;
    build(s);
    braidingLevels(2, 0.001, 0.1, 0.2, 0.3, 4);
    // Iteration 10: no halt yet.
    Iter = 10;
    braidingIndex();
    EXPECT_EQ(PauseFlag.load(), 0);

    Iter = 11;
    EXPECT_EXIT(
        {
            std::thread([] {
                ComputationThreadMark mark;
                braidingIndex();
                std::_Exit(3);  // the halt returned
            }).detach();
            const bool held = eventually([] {
                return computationHeld() && PauseFlag.load() == 111 &&
                       StatusText.equals("PauseFlag = 111, BI problem");
            });
            std::_Exit(held ? 42 : 4);
        },
        ExitedWithCode(42), "");

    // Outside a computation thread the halt cannot hold: the call returns.
    braidingIndex();
    EXPECT_EQ(PauseFlag.load(), 111);
    EXPECT_TRUE(StatusText.equals("PauseFlag = 111, BI problem"));
    PauseFlag = 0;
}

TEST_F(SedimentBudgetTest, FirstLineBeyondTheBlockWritesNoIndex) {
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 3;
    build(s);
    braidingLevels(9, 0.001, 0.1, 0.2, 0.3, 4);
    Iter = 50;
    braidingIndex();
    braidingIndex();
    EXPECT_EQ(readFile("braided"), "");
    EXPECT_EQ(PauseFlag.load(), 0);
    EXPECT_EQ(countOf(log(), "Warning: F 368 first line 9 lies beyond block 1 (iend 3), no braiding index\n"), 1);

    // A first line before the block counts the block's lines.
    std::remove("braided");
    Fint(368, 1) = 0;
    Iter = 0;
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 4; ++j) setShear(i, j, 0.2);
    Fint(368, 6) = 3;
    braidingIndex();
    const std::vector<double> v = numbersOf(braidedRows().at(0));
    EXPECT_EQ(v[1], 1);  // two lines, one channel each
}

struct OpenFailure {
    const char* name;
    const char* blocked;
    int f378;
    int code;
    const char* message;
};

TEST_F(SedimentBudgetTest, FilesThatCannotBeOpenedEndTheRun) {
    const OpenFailure cases[] = {
        {"braided", "braided", 0, -1, "Error in opening braided file\n\n"},
        {"thalweg", "thalweg", 1, -1, "Error in opening thalweg file\n\n"},
        {"profiles", "profiles", 0, -5, "Can not open profiles file\n\n"},
        {"log for the braided message", "braided", 0, -3, nullptr},
    };
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 3;
    build(s);
    Fint(37) = 3;
    for (const OpenFailure& c : cases) {
        std::remove("ravavu");
        ::mkdir(c.blocked, 0755);
        if (!c.message) ::mkdir("ravavu", 0755);
        Fint(378) = c.f378;
        if (std::string(c.blocked) == "profiles")
            EXPECT_EXIT(writeProfiles(), ExitedWithCode(exitStatus(c.code)), "") << c.name;
        else
            EXPECT_EXIT(braidingIndex(), ExitedWithCode(exitStatus(c.code)), "") << c.name;
        if (c.message) {
            EXPECT_EQ(log(), asLogEnd(c.message)) << c.name;
        }
        ::rmdir(c.blocked);
        ::rmdir("ravavu");
    }
}

// ---- bed histories ---------------------------------------------------------

TEST_F(SedimentBudgetTest, BedHistoriesAverageOrSum) {
    const double rightAngle = 180 / 3.1415 * M_PI / 2;
    for (int mode : {1, 5}) {
        resetCaseState();
        std::remove("ravavu");
        Fint(404, 1) = mode;
        Freal(404, 2) = 0.25;
        Fint(236, 1) = 1;
        BoxGridShape s;
        s.nx1 = 1;
        s.ny = 4;
        s.nx2 = 1;
        build(s);
        BlockTable[2].active = 0;
        ASSERT_GE(NoSurfaceLayers, 8);
        for (int l : {5, 6})
            for (int i = 0; i <= ni + 1; ++i)
                for (int j = 0; j <= nj + 1; ++j) Surfaces[l][i][j] = 7;
        for (int b = 1; b <= NoBedCells; ++b) Bedmove[b] = 0.2;
        // Columns of block 1 (i = 2): turning left, turning right, one cell, rounding past 1.
        auto velocities = [&](int j, double ub, double vb, double ut, double vt) {
            const int c = bottom(2, j);
            Cxvel[c] = ub;
            Cyvel[c] = vb;
            Cxvel[c + 1] = ut;
            Cyvel[c + 1] = vt;
        };
        velocities(2, 1, 0, 0, 1);
        velocities(3, 1, 0, 0, -1);
        velocities(4, 1, 0, 0, 1);
        Ccellt[bottom(2, 4)] = 0;
        velocities(5, 1.5736804947476521, -2.9873636798933356, 4.157283596315199, 2.1899697551686077);

        accumulateBedAverages();
        accumulateBedAverages();
        const double move = mode == 5 ? 0.4 : 0.25 * 0.2 + 0.75 * 0.25 * 0.2;
        const double decay = 0.25 + 0.75 * 0.25;  // two steps of the weighted mean from 0
        for (int j = 2; j <= 5; ++j) EXPECT_NEAR(Surfaces[5][2][j], move, 1e-12) << mode << " j " << j;
        EXPECT_NEAR(Surfaces[6][2][2], decay * rightAngle, 1e-9) << mode;
        EXPECT_NEAR(Surfaces[6][2][3], -decay * rightAngle, 1e-9) << mode;
        EXPECT_EQ(Surfaces[6][2][4], 0) << mode;
        EXPECT_NEAR(Surfaces[6][2][5], decay * rightAngle, 1e-9) << mode;
        // The inactive block keeps its fields.
        EXPECT_EQ(Surfaces[5][4][2], 7);
        EXPECT_EQ(Surfaces[6][4][2], 7);
        EXPECT_EQ(countOf(log(), "Warning: slides and F 404"), 1) << mode;
    }
}

// ---- cross-section budget ----------------------------------------------------

class ProfilesFileTest : public SedimentBudgetTest {
protected:
    // Four lines of 4 x 2 cells in a steady flow of uniform concentration.
    void SetUp() override {
        SedimentBudgetTest::SetUp();
        Fint(37) = 3;
        Fint(277) = 2;
        nfractions = 1;
        Freal(17) = 10;
        Freal(11) = 2.65;
        Freal(26) = 0.6;
        FallVelocity[1] = 0.02;
        BoxGridShape s;
        s.nx1 = 4;
        s.ny = 4;
        build(s);
        ASSERT_TRUE(Bdefect && Bbedchange && Bupflux && Csourcem);
        for (int c = 1; c <= NoCells; ++c) {
            Cconc[1][c] = conc;
            Csourcem[1][c] = conc * Cvol[c] * 1000 / Freal(17);
            Fflux[Csurfw[c]] = Fflux[Csurfe[c]] = q;
        }
        for (int b = 1; b <= NoBedCells; ++b) {
            Bdefect[b] = 99;
            Bupflux[1][b] = 0.001;
            BlayerTop[b] = 0;
            BSedDistrib[0][0][b] = 0.05;
        }
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 5; ++j) Surfaces[3][i][j] = zval[i][j][1] - 0.1;
        stimet = 30;
    }
    int bedOf(int i) const { return pointbed[i][3]; }
    std::vector<double> row(int i) const { return numbersOf(linesOf(readFile("profiles")).at(i)); }

    const double conc = 0.01, q = 100;
};

TEST_F(ProfilesFileTest, SteadyUniformFlowHasNoInnerDefect) {
    Bbedchange[1][bedOf(4)] = 0.001;
    BSedDistrib[0][0][bedOf(5)] = 0.3;  // the largest layer excess, on the last line
    FractionInflowMass[1] = 40;
    writeProfiles();
    const std::vector<std::string> lines = linesOf(readFile("profiles"));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "X, LB, zval[1], wl, LB+BSed[0], sdef [kg], sdefc [kg], sdefv [kg], sdefb [kg], bech [m], "
                        "bmove [m], time = 30.000000 sec");
    EXPECT_EQ(lines[1], "");
    // Lines i = 2 .. 5 on the column j = (2 + 5) / 2 = 3.
    for (int i = 2; i <= 5; ++i) ASSERT_EQ(row(i).size(), 7u) << i;
    EXPECT_EQ(row(2)[0], 0.5);
    const double sdefb = 0.001 * Barea[bedOf(4)] * 0.6 * 1000 * 2.65;
    EXPECT_NEAR(row(3)[1], 0, 1e-9);
    EXPECT_NEAR(row(4)[1], sdefb, 1e-9);
    EXPECT_NEAR(row(4)[4], sdefb, 1e-9);
    EXPECT_EQ(row(4)[5], 0.001);
    // The inflow line: the inflow mass enters, the carried load leaves (two cells).
    const double carried = 2.65 * 10 * (-2 * q * conc);
    EXPECT_NEAR(row(2)[2], carried + 40, 1e-9);
    EXPECT_NEAR(row(2)[1], -(carried + 40), 1e-9);
    // F 277 2 stores the defects.
    EXPECT_NEAR(Bdefect[bedOf(2)], row(2)[1], 1e-6);
    EXPECT_NEAR(Bdefect[bedOf(3)], 0, 1e-9);
    EXPECT_EQ(Bdefect[pointbed[3][2]], 99);  // other columns untouched

    const double upflux = 4 * 0.001 * 2.65 * 10, downflux = 4 * conc * 0.02 * 1 * 2.65 * 1000 * 10;
    char expected[128];
    std::snprintf(expected, sizeof expected, "Deltasum = %lf, deltamax[5] = %lf", (3 * 0.05 + 0.2) / 4, 0.2);
    EXPECT_EQ(lines[6], expected);
    EXPECT_EQ(lines[7].rfind("Total defect: ", 0), 0u);
    std::snprintf(expected, sizeof expected, "Bupflux = %lf kg, downflux = %lf kg, difference: %lf kg.", upflux,
                  downflux, downflux - upflux);
    EXPECT_EQ(lines[8], expected);
}

TEST_F(ProfilesFileTest, DryMiddleColumnWritesZeros) {
    zval[3][3][0] = 0;
    pointbed[3][3] = 0;
    Bedmove[0] = 5;
    writeProfiles();
    EXPECT_EQ(linesOf(readFile("profiles")).at(3), "1.500000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000");
    EXPECT_NEAR(row(4)[1], 0, 1e-9);
}

// ---- vertical profiles -------------------------------------------------------

class VerticalProfilesTest : public SedimentBudgetTest {
protected:
    // Three lines of 2 x 4 cells, 1 m deep; velocity and concentration linear in z.
    void SetUp() override {
        SedimentBudgetTest::SetUp();
        F329Switches[10] = 19;
        nfractions = 1;
        BoxGridShape s;
        s.nx1 = 3;
        s.ny = 2;
        s.nz = 4;
        s.dz = 0.25;
        build(s);
        ASSERT_TRUE(ProfileZ && ProfileConc);
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 2 * Czcenter[c] + 1;
            Cconc[1][c] = 3 * Czcenter[c];
        }
        const double xs[6] = {0.5, 2.5, 10, 1.0, 0.5, 0.5};
        for (int p = 0; p < 6; ++p) InterpolX[p] = xs[p];
        NoInterpolPoints = 6;
        InterpolProfileWarned = 0;
        for (int k = 0; k < 200; ++k) ProfileZ[2][k] = 0.5;  // would gain if the point's column were walked
    }
};

TEST_F(VerticalProfilesTest, LevelsFromBedToSurfaceAndLinearSums) {
    accumulateProfiles();
    EXPECT_EQ(ProfileSamples, 1);
    EXPECT_EQ(ProfileLine[0], 2);
    EXPECT_EQ(ProfileLine[1], 4);
    EXPECT_EQ(ProfileLine[2], 0);  // beyond the grid lines
    EXPECT_EQ(ProfileLine[3], 2);  // x on a grid line belongs to the line below it
    EXPECT_EQ(ProfileZ[0][0], 0);
    EXPECT_NEAR(ProfileZ[0][199], 1, 1e-12);
    for (int k = 0; k < 200; ++k) {
        const double z = ProfileZ[0][k];
        const bool inside = z > 0.125 && z < 0.875;
        EXPECT_NEAR(ProfileU[0][k], inside ? 2 * z + 1 : 0, 1e-12) << k;
        EXPECT_NEAR(ProfileConc[0][k][1], inside ? 3 * z : 0, 1e-12) << k;
        EXPECT_EQ(ProfileU[2][k], 0) << k;
    }
    // A level exactly at a centre gains nothing; the sample still counts.
    const int top = boxCell(shape_, 0, 0, 3);
    Czcenter[top - 1] = ProfileZ[0][100];
    const double before = ProfileU[0][100];
    accumulateProfiles();
    EXPECT_EQ(ProfileSamples, 2);
    EXPECT_EQ(ProfileU[0][100], before);
    EXPECT_EQ(countOf(log(), "Warning: only the first 4 interpol points get vertical profiles\n"), 1);

    // After the point results the next sample places the levels afresh.
    zval[2][2][nk] = 2;
    ProfileSamples = 0;
    accumulateProfiles();
    EXPECT_EQ(ProfileSamples, 1);
    EXPECT_NEAR(ProfileZ[0][199], 2, 1e-12);
}

}  // namespace

}  // namespace sediment_budget_test
}  // namespace
