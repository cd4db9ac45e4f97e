// The monitoring file "timeo": the period in force, every code's values and
// formats, the computed codes and the entries a rebuilt grid left outside.
#include "results/results_fixture.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/timeo_file.h"
#include "core/surface/surface_update.h"
#include "core/surface/weir_factors.h"

#include <cmath>
#include <functional>
#include <sys/stat.h>

namespace {

using ::testing::ExitedWithCode;

class TimeoTest : public ResultsTest {
protected:
    void SetUp() override {
        ResultsTest::SetUp();
        Fint(50) = 2;  // two water-quality constituents
        build(shape());
        clearTimeoRecords();
        resetTimeoWarnings();
    }

    // 4 x 3 columns of two 0.5 m cells, 1 m x 1 m.
    virtual BoxGridShape shape() const { return BoxGridShape(); }

    // Period p from time t with the entries ("u", 120), ...
    void period(int p, double t, std::initializer_list<std::pair<char, int>> entries) {
        TimeoRecord& r = TimeoRecords[p];
        r.starttime = t;
        r.count = 0;
        for (const auto& e : entries) {
            r.letter[r.count] = e.first;
            r.number[r.count] = e.second;
            ++r.count;
        }
        NoTimeoPeriods = std::max(NoTimeoPeriods, p + 1);
    }
    void gridPoint(int p, int e, int i, int j) {
        TimeoRecords[p].i[e] = i;
        TimeoRecords[p].j[e] = j;
    }

    // The top cells of the box's columns.
    std::vector<int> topCells() const {
        std::vector<int> tops;
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellt[c] == 0) tops.push_back(c);
        return tops;
    }
};

TEST_F(TimeoTest, CellAndGridPointValuesOnOneLine) {
    stimet = 12.5;
    Cxvel[20] = 0.75;
    zval[3][4][nk] = 1.125;
    period(0, 0, {{'u', 20}, {'h', 3}});
    gridPoint(0, 1, 3, 4);
    writeTimeo();
    EXPECT_EQ(readFile("timeo"), "1.2500e+01 7.500000e-01 1.125000e+00 \n");
    // Appended, not rewritten.
    Cxvel[20] = -2;
    writeTimeo();
    EXPECT_EQ(readFile("timeo"), "1.2500e+01 7.500000e-01 1.125000e+00 \n1.2500e+01 -2.000000e+00 1.125000e+00 \n");
}

TEST_F(TimeoTest, PeriodInForceIsTheLastStartedBeforeTheTime) {
    period(0, 0, {{'n', 0}});
    period(1, 3600, {{'g', 0}});
    GroupDischarge[1] = 2500;
    for (double t : {0.0, 1800.0, 3600.0, 7200.0}) {
        stimet = t;
        writeTimeo();
    }
    // At 0 s no period has started: the first is in force; 3600 s has not passed 3600.
    EXPECT_EQ(readFile("timeo"), "0.0000e+00 24 \n1.8000e+03 24 \n3.6000e+03 24 \n7.2000e+03 2500.000000 \n");
}

// One entry per row on the same fixture; the values are set by hand.
TEST_F(TimeoTest, EveryCodeWithItsFormat) {
    struct Row {
        char code;
        int number;
        int index;  // q: constituent
        std::function<void()> set;
        std::string written;
    };
    const std::vector<Row> rows = {
        {'p', 3, 0, [] { Cpres[3] = 4905; }, "4.905000e+03 "},
        {'u', 3, 0, [] { Cxvel[3] = 0.5; }, "5.000000e-01 "},
        {'v', 3, 0, [] { Cyvel[3] = -0.25; }, "-2.500000e-01 "},
        {'w', 3, 0, [] { Czvel[3] = 1e-3; }, "1.000000e-03 "},
        {'k', 3, 0, [] { Ckinen[3] = 2e-4; }, "2.000000e-04 "},
        {'e', 3, 0, [] { Cepsilon[3] = 3e-5; }, "3.000000e-05 "},
        {'d', 3, 0, [] { Cgamma[3] = 0.0125; }, "1.250000e-02 "},
        {'q', 3, 1, [] { Cwq[1][3] = 7.5; }, "7.500000e+00 "},
        {'g', 0, 0, [] { GroupDischarge[1] = 1500; }, "1500.000000 "},
        {'s', 0, 0, [] { BedChangeVolume = -2.5; }, "-2.500000 "},
        {'t', 0, 0, [] { GroupPressure1 = 12.5, GroupPressure2 = -3; }, "1.25000e+01 -3.00000e+00 "},
        {'x', 0, 0, [] { MaxMassDefect = 0.5; }, "5.00000e-01 "},
        // Block 1: lines i = 1 and 5 on j = 4 / 2 + 1 = 3.
        {'y', 0, 0, [] { zval[1][3][nk] = 1.5, zval[5][3][nk] = 0.75; }, "1.500000 0.750000 "},
        {'b', 0, 0, [] { BackwaterLevelDrop = 0.125, WeirFactor = 2, WeirSlopeFactor = 0.5; },
         "0.125000 2.000000 0.500000 "},
        {'n', 0, 0, [] {}, "24 "},
        {'f', 0, 0, [] { BedChangeMass = 1, SedInflowMass = 2, SedOutflowMass = 3, MaxResidual[4] = 4e-3; },
         "Cont: B I O R 1.000000e+00 2.000000e+00 3.000000e+00 4.000000e-03\n"},
        {'c', 3, 0, [] {}, ""},
        {'Q', 3, 0, [] {}, ""},
    };
    stimet = 60;
    for (const Row& row : rows) {
        std::remove("timeo");
        row.set();
        period(0, 0, {{row.code, row.number}});
        TimeoRecords[0].index[0] = row.index;
        writeTimeo();
        EXPECT_EQ(readFile("timeo"), "6.0000e+01 " + row.written + "\n") << row.code;
    }
}

TEST_F(TimeoTest, LineBreakOfCodeFAndTheWidthsBeforeTheCellCount) {
    stimet = 1;
    period(0, 0, {{'f', 0}, {'n', 0}, {'i', 0}, {'n', 0}});
    writeTimeo();
    EXPECT_EQ(readFile("timeo"),
              "1.0000e+00 Cont: B I O R 0.000000e+00 0.000000e+00 0.000000e+00 0.000000e+00\n24 0.000000 0.000000 24 \n");
}

TEST_F(TimeoTest, MeanColumnDepthAddsToTheSums) {
    period(0, 0, {{'r', 0}});
    // Every column is 1 m deep; one column deepened by 0.4 m (its top cell's half height by 0.2).
    Ckdist[boxCell(spec_, 1, 1, 1)] += 0.2;
    SumDepth = 1;
    writeTimeo();
    writeTimeo();
    const double mean = 1 + 0.4 / 12;
    char expected[64];
    std::snprintf(expected, sizeof expected, "0.0000e+00 %lf \n", mean);
    EXPECT_EQ(readFile("timeo"), std::string(expected) + expected);
    EXPECT_NEAR(SumDepth, 1 + 2 * mean, 1e-12);
    EXPECT_EQ(SumDepthCount, 2);
}

// The four force variants against the physics they stand for.
TEST_F(TimeoTest, ForceVariants) {
    const double bedArea = 12.0;  // 4 x 3 columns of 1 m2
    auto forceOf = [&](int variant) {
        std::remove("timeo");
        period(0, 0, {{'o', variant}});
        writeTimeo();
        const std::string text = readFile("timeo");
        return std::stod(text.substr(11));
    };
    // 0: 0.3 rho k on the bed with uniform k.
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.002;
    EXPECT_NEAR(forceOf(0), 300 * 0.002 * bedArea, 1e-4);
    EXPECT_NEAR(SumShear1, 300 * 0.002 * bedArea, 1e-4);

    // 1: a plane surface of slope S gives about rho g h S A (h = 1 m).
    const double S = 1e-3;
    for (int c : topCells()) Fvecz[Csurft[c]] = 1 / std::sqrt(1 + S * S);
    EXPECT_NEAR(forceOf(1), 19600 * 0.5 * S * bedArea, 1e-3);
    EXPECT_NEAR(SumShear2, 19600 * 0.5 * S * bedArea, 1e-3);

    // 2: the log law at the bed-cell centres gives rho u*^2 per unit bed area.
    const double ustar = 0.05, ks = 0.01;
    for (int c = 1; c <= NoCells; ++c) {
        Croughness[c] = ks;
        const double y = Ckdist[c];
        const double U = ustar / 0.4 * std::log(30 * y / ks);
        Cxvel[c] = 0.6 * U;
        Cyvel[c] = 0.8 * U;
    }
    EXPECT_NEAR(forceOf(2), 1000 * ustar * ustar * bedArea, 1e-3);
    // A bed cell whose 30 Ckdist equals its roughness adds nothing (no infinite sum).
    const int bed = boxCell(spec_, 0, 0, 0);
    Croughness[bed] = 30 * Ckdist[bed];
    EXPECT_NEAR(forceOf(2), 1000 * ustar * ustar * (bedArea - 1), 1e-3);
    EXPECT_NEAR(SumShear3, 1000 * ustar * ustar * (2 * bedArea - 1), 1e-3);

    // 3: a pressure falling 9.81 Pa per metre along x: gx = 9.81 in every
    // column (central difference inside, one-sided at the ends), depth 1 m.
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = -9.81 * Cxcenter[c];
    const double expected3 = 9.81 * 1.0 * bedArea;
    EXPECT_NEAR(forceOf(3), expected3, 1e-6);
    EXPECT_NEAR(SumShear4, expected3, 1e-6);

    // Any other variant writes 0 and adds to no sum.
    const double before = SumShear1 + SumShear2 + SumShear3 + SumShear4;
    EXPECT_EQ(forceOf(4), 0.0);
    EXPECT_EQ(forceOf(-1), 0.0);
    EXPECT_EQ(SumShear1 + SumShear2 + SumShear3 + SumShear4, before);
}

// Block 1 columns i = 2..11: lines 5, 6, 7 are measured.
class TimeoLongBoxTest : public TimeoTest {
protected:
    BoxGridShape shape() const override {
        BoxGridShape s;
        s.nx1 = 10;
        return s;
    }
};

TEST_F(TimeoLongBoxTest, ChannelWidthsOfBlockOne) {
    Freal(94, 1) = 0.2;
    // Grid points i = 4, 5, j = 1..3 eroded by 0.3 m: on line 5 the columns
    // j = 2, 3 are eroded (0.3), j = 4 only half (0.15) and ends the stretch of 2 m.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) Surfaces[0][i][j] = zval[i][j][1];
    for (int i = 4; i <= 5; ++i)
        for (int j = 1; j <= 3; ++j) zval[i][j][1] -= 0.3;
    period(0, 0, {{'i', 0}});
    writeTimeo();
    EXPECT_EQ(readFile("timeo"), "0.0000e+00 0.666667 3.000000 \n");
}

TEST_F(TimeoTest, ConstituentPlumeFromItsLoadRecord) {
    period(0, 0, {{'m', 1}});
    const int source = boxCell(spec_, 0, 0, 1);
    const int far = boxCell(spec_, 3, 2, 1);  // 3 m along x and 2 m across
    Cwq[1][far] = 4;                          // column mean 2
    Cwq[1][far - 1] = 0;
    Cwq[1][boxCell(spec_, 1, 1, 0)] = 1;      // column mean 0.5
    writeTimeo();
    // No load record of constituent 1: the distance is 0.
    EXPECT_EQ(readFile("timeo"), "0.0000e+00 0.000000e+00 2.000000e+00 \n");

    std::remove("timeo");
    PointSourceRecords[0] = {1, 1, 1.0, {boxCell(spec_, 3, 0, 0)}};  // the first record is not searched
    PointSourceRecords[3] = {1, 1, 1.0, {source}};
    writeTimeo();
    EXPECT_EQ(readFile("timeo"), "0.0000e+00 3.605551e+00 2.000000e+00 \n");

    // No positive column mean: both values 0.
    std::remove("timeo");
    for (int c = 1; c <= NoCells; ++c) Cwq[1][c] = -1;
    writeTimeo();
    EXPECT_EQ(readFile("timeo"), "0.0000e+00 0.000000e+00 0.000000e+00 \n");
}

TEST_F(TimeoTest, GroupConcentrationsOnlyForGroupsWithFaces) {
    ensureDischargeGroups();
    for (int g = 0; g < NoDischargeGroups; ++g) DischargeGroups[g].surfno = 0;
    // Group 2: the west faces of two bed cells of volumes 1 and 3.
    const int a = boxCell(spec_, 0, 0, 0), b = boxCell(spec_, 0, 1, 0);
    DischargeGroups[2].surfno = 2;
    DischargeGroups[2].surflist[0] = Csurfw[a];
    DischargeGroups[2].surflist[1] = Csurfw[b];
    Cvol[a] = 1;
    Cvol[b] = 3;
    for (int row = 0; row <= nfractions; ++row) {
        Cconc[row][a] = 1 + row;
        Cconc[row][b] = 5 + row;
    }
    period(0, 0, {{'a', 0}, {'n', 0}});
    writeTimeo();
    std::string expected = "0.0000e+00 A 2";
    for (int row = 0; row <= nfractions; ++row) {
        char v[32];
        std::snprintf(v, sizeof v, " %10.6e", (1.0 * (1 + row) + 3.0 * (5 + row)) / 4);
        expected += v;
    }
    EXPECT_EQ(readFile("timeo"), expected + "  24 \n");
}

TEST_F(TimeoTest, EntriesOutsideTheRebuiltGridWriteZeroAndWarnOnce) {
    period(0, 0, {{'u', 30}, {'h', 9}, {'p', 0}, {'u', 2}});
    gridPoint(0, 1, 9, 2);  // ni = 6
    Cxvel[2] = 1;
    writeTimeo();
    writeTimeo();
    const std::string line = "0.0000e+00 0.000000e+00 0.000000e+00 0.000000e+00 1.000000e+00 \n";
    EXPECT_EQ(readFile("timeo"), line + line);
    const std::string text = log();
    for (const char* warning : {"Warning: timeo entry u 30 is outside the grid, 0 written\n",
                                "Warning: timeo entry h 9 is outside the grid, 0 written\n",
                                "Warning: timeo entry p 0 is outside the grid, 0 written\n"})
        EXPECT_EQ(countOf(text, warning), 1) << warning;
    EXPECT_EQ(countOf(text, "is outside the grid"), 3);
}

TEST_F(TimeoTest, FileThatCannotBeOpenedEndsTheRun) {
    period(0, 0, {{'n', 0}});
    ::mkdir("timeo", 0755);
    EXPECT_EXIT(writeTimeo(), ExitedWithCode(exitStatus(-3)), "");
    EXPECT_TRUE(contains(log(), "cannot open file 'timeo' "));
}

}  // namespace
