// The monitoring files of the sediment run: their creation with headers, the
// state files of a step on their schedules, and the files that cannot be
// written.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/dune_state.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/morph_timing.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/params_f3.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/morphology/run_reports.h"
#include "core/results/alldata.h"
#include "core/results/output_files.h"
#include "core/flow/water_solve_support.h"
#include "core/model/sediment_balance.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <string>
#include <utility>

namespace {

using ::testing::ExitedWithCode;

// Runs on a box of 3 x 3 columns with two cells each, rebuilt for every test, inside the folder
// that the base class provides.
class RunReports : public CaseFolderTest {
protected:
    BoxGridShape shape;
    void SetUp() override {
        CaseFolderTest::SetUp();
        shape.nx1 = 3;
        shape.ny = 3;
        shape.nz = 2;
        buildBoxGrid(shape);
        // writeStateFiles moves this index on through the A times, so each test has to start at
        // the first one.
        AlldataTimeIndex = 0;
    }
    // Puts back the globals that the tests of this class set directly, so that a leftover time,
    // step or F 368 flag doesn't switch on output in a later test.
    void TearDown() override {
        AlldataTimeIndex = 0;
        NoTimeiAtimes = 0;
        F368Flag = 0;
        InspaceMode = 0;
        stimet = 0;
        Iter = 0;
        CaseFolderTest::TearDown();
    }
};

TEST_F(RunReports, FilesCreatedWithTheirHeadersOnlyWhenAsked) {
    // Stale contents from an earlier run are emptied.
    for (const char* name : {"barcelona", "barcelona_wl", "scour", "braided", "thalweg", "outconc", "inconc.res", "bootime"})
        writeFile(name, "old\n");
    Fint(522, 1) = 5;
    Fint(522, 2) = 3;
    Fint(514, 1) = 1;
    F368Flag = 1;
    Fint(378) = 1;
    Fint(464) = 1;
    Fletter(1) = 'D';
    InspaceMode = 1;
    // The argument is a stage of the program's start, and each stage opens its own files: 3 the
    // two barcelona files, 5 scour, 10 the rest.
    createMonitoringFiles(3);
    createMonitoringFiles(5);
    createMonitoringFiles(10);
    EXPECT_EQ(readFile("barcelona"), "");
    EXPECT_EQ(readFile("barcelona_wl"), "");
    EXPECT_EQ(readFile("scour"), "Time iteration, time (sec), scour depth (m)\n");
    EXPECT_EQ(readFile("braided"),
              "Time, BIactive1, BIactive2, BIactive3,   BItotal,  BIcell,  BIdepth, sinuosity, sidesfrac\n\n");
    EXPECT_EQ(readFile("thalweg"), "Thalweg file, time, x, y, z\n\n");
    EXPECT_EQ(readFile("outconc"), "");
    EXPECT_EQ(readFile("inconc.res"), "Time (sec), inflow (kg) for different sizes\n\n");
    EXPECT_EQ(readFile("bootime"), "old\n");  // only with F 1 H
    // F 1 D and F 1 H exclude each other, so bootime needs a second pass through stage 10 with the
    // letter changed.
    Fletter(1) = 'H';
    createMonitoringFiles(10);
    EXPECT_EQ(readFile("bootime"), "");

    // Without their data sets the start steps leave the files alone.
    resetCaseState();
    buildBoxGrid(shape);
    // The old text is written again because it tells an untouched file from one that was created
    // anew and left empty.
    writeFile("thalweg", "old\n");
    writeFile("outconc", "old\n");
    writeFile("inconc.res", "old\n");
    Fint(378) = 1;       // thalweg needs F 368 as well
    InspaceMode = 1;     // inconc.res needs F 1 D as well
    Fint(174, 2) = 1;    // outconc needs a value above 1
    createMonitoringFiles(10);
    EXPECT_EQ(readFile("thalweg"), "old\n");
    EXPECT_EQ(readFile("outconc"), "old\n");
    EXPECT_EQ(readFile("inconc.res"), "old\n");
    // Steps just over the limit: the value 1 left outconc alone above, and 2 creates it.
    Fint(174, 2) = 2;
    createMonitoringFiles(10);
    EXPECT_EQ(readFile("outconc"), "");
}

// Blocks one file after another and checks the exit code and the message. The child process of a
// case leaves the files it opened before the blocked one on disk, and a directory can't be made
// over a file of the same name, so a new row belongs in the order in which the files are opened.
TEST_F(RunReports, FileThatCannotBeCreatedEndsTheRun) {
    struct Case {
        int step;
        const char* blocked;  // a directory of this name cannot be opened as a file
        // A null pointer stands for an exit without a message: bootime ends the run with -3 and
        // leaves the log empty.
        const char* message;
        int code;
    };
    const Case cases[] = {
        {3, "barcelona", "Error writing 'barcelona' file\n\n", -1},
        {3, "barcelona_wl", "Error writing 'barcelona_wl' file\n\n", -1},
        {5, "scour", "Error writing 'scour' file\n\n", -1},
        {10, "braided", "Error in opening braided file\n\n", -1},
        {10, "thalweg", "Error in opening thalweg file\n\n", -1},
        {10, "outconc", "Error in opening outconc file\n\n", -1},
        {10, "inconc.res", "Error in opening inconc file\n\n", -1},
        {10, "bootime", nullptr, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        logTruncate();
        std::filesystem::create_directory(c.blocked);
        // All files are asked for in each case, whatever is blocked, so the message also shows
        // that the other files of the stage did not stop the run first.
        Fint(522, 1) = 5;
        Fint(522, 2) = 3;
        Fint(514, 1) = 1;
        F368Flag = 1;
        Fint(378) = 1;
        Fint(377) = 1;
        InspaceMode = 1;
        // inconc.res needs D and bootime needs H. The name is made a std::string to compare its
        // text and not its address.
        Fletter(1) = std::string(c.blocked) == "bootime" ? 'H' : 'D';
        // The call runs in a child process, so its exit doesn't end the test program and the loop
        // goes on. POSIX systems hand back the low eight bits of an exit code, -1 as 255 and -3 as
        // 253, hence exitStatus().
        EXPECT_EXIT(createMonitoringFiles(c.step), ExitedWithCode(exitStatus(c.code)), "");
        if (c.message) {
            EXPECT_EQ(log(), asLogEnd(c.message));
        } else {
            EXPECT_EQ(log(), "");
        }
        // An empty directory can be removed like a file; left in place it would block this name in
        // the cases that follow.
        std::filesystem::remove(c.blocked);
    }
}

TEST_F(RunReports, BarcelonaLineOutsideTheGridStopsAtTheStart) {
    // The two values lie next to the grid on either side, 0 below the first line and ni + 1 above
    // the last.
    for (int line : {0, ni + 1}) {
        SCOPED_TRACE(line);
        logTruncate();
        Fint(522, 1) = 5;
        Fint(522, 2) = line;
        EXPECT_EXIT(createMonitoringFiles(3), ExitedWithCode(exitStatus(-1)), "");
        EXPECT_EQ(log(), "Error for F 522 in control: grid line " + std::to_string(line) + " is outside the grid\n");
        // The line number has to be checked before the file is opened, or an empty barcelona would
        // remain.
        EXPECT_FALSE(fileExists("barcelona"));
    }
}

TEST_F(RunReports, AlldataEveryF389FromStepTwoAndOnePerStepAtATimes) {
    Fint(389) = 2;
    // The counter runs on through the whole test program, so the tests look at differences and not
    // at its value.
    const int before = alldataWriteCalls();
    for (int iter = 1; iter <= 4; ++iter) {
        Iter = iter;
        writeStateFiles();
    }
    EXPECT_EQ(alldataWriteCalls() - before, 2);  // steps 2 and 4, not step 1 (multiple of nothing)

    // Two A times passed in one step: one file now, the second next step.
    Fint(389) = 0;
    NoTimeiAtimes = 2;
    TimeiAtimes[0] = 5;
    TimeiAtimes[1] = 6;
    // A mark at an inner point; writing the file has to set it back to 0.
    Surfaces[1][2][2] = 0.3;
    // The block's points start one line before its first cell, so the reset has to start at istart
    // - 1 and jstart - 1.
    const int i0 = BlockTable[1].istart - 1, j0 = BlockTable[1].jstart - 1;
    Surfaces[1][i0][j0] = 0.2;  // the block's first corner is reset too
    // Time 7 is past both A times, 5 and 6, in a single step.
    stimet = 7;
    Iter = 5;
    const int atStart = alldataWriteCalls();
    writeStateFiles();
    EXPECT_EQ(alldataWriteCalls() - atStart, 1);
    // The index counts the A times already served: 1 after this call and 2 after the next.
    EXPECT_EQ(AlldataTimeIndex, 1);
    EXPECT_EQ(StatusText.get(), "Have written alldata file");
    EXPECT_EQ(Surfaces[1][2][2], 0.0);
    EXPECT_EQ(Surfaces[1][i0][j0], 0.0);
    // The time stays at 7, so the file of this step is the one still owed for time 6.
    Iter = 6;
    writeStateFiles();
    EXPECT_EQ(alldataWriteCalls() - atStart, 2);
    Iter = 7;
    // However late the time, an index of 2 has reached NoTimeiAtimes and nothing more is due.
    stimet = 100;
    writeStateFiles();
    EXPECT_EQ(alldataWriteCalls() - atStart, 2);  // no A time left
    EXPECT_EQ(AlldataTimeIndex, 2);
}

}  // namespace

namespace {

// A concentration column of two cells for the warning lines.
class StepLines : public CaseFolderTest {
protected:
    BoxGridShape shape;
    // The lower cell of the first column, the cell above it and the bed cell beneath; build()
    // looks them up again for each grid.
    int c = 0, top = 0, b = 0;
    // Resets the case first and sets the number of sizes before the grid is made, so one test can
    // go from one size to two. The box has two columns of two cells.
    void build(int nf, int f499) {
        resetCaseState();
        nfractions = nf;
        Fint(499) = f499;
        shape.nx1 = 2;
        shape.ny = 1;
        shape.nz = 2;
        buildBoxGrid(shape);
        c = boxCell(shape, 0, 0, 0);
        top = Ccellt[c];
        b = Cbedcell[c];
        // Takes in the whole grid, so that the upper cell is within the range as well as the lower
        // one.
        CellFirst = 1;
        CellLast = NoCells;
    }
};

TEST_F(StepLines, InstabilityLinesForOneAndSeveralFractions) {
    struct Case {
        int nf, f499, k;
        const char* last;  // the fourth line, %d for nothing
    };
    // One size prints Cap and Csource, several sizes print Capm and Csourcem of the size in
    // question, and F 499 1 adds the bed shear. The volume is in exponent form for one size and in
    // plain decimals for several.
    const Case cases[] = {
        {1, 0, 1, "Cap = 2.000000, Csource = 4.000000 Bsource = 0.500000, Vol = 5.000000e-01\n"},
        {1, 1, 1, "Cap = 2.000000, Csource = 4.000000 Bsource = 0.500000, Vol = 5.000000e-01, bedshear = 1.500000\n"},
        {2, 0, 2, "Capm = 3.000000, Csourcem = 6.000000 Bsource = 0.500000, Vol = 0.500000\n"},
        {2, 1, 2, "Capm = 3.000000, Csourcem = 6.000000 Bsource = 0.500000, Vol = 0.500000, bedshear = 1.500000\n"},
    };
    for (const Case& x : cases) {
        // The trace number reads as sizes and F 499 side by side: 21 is two sizes with F 499 1.
        SCOPED_TRACE(x.nf * 10 + x.f499);
        build(x.nf, x.f499);
        logTruncate();
        // Without a cell above, the values for the top would go to index 0.
        ASSERT_GT(top, 0);
        // Half of the cell height, so the two cells give the printed depth: 2 x (0.25 + 0.25) = 1.
        Ckdist[c] = Ckdist[top] = 0.25;
        Cconc[x.k][c] = 0.9;
        Cconc[x.k][top] = 0.1;
        Bconc[x.k][b] = 0.05;
        BSedDistrib[1][x.k][b] = 0.5;
        // Printed as 300k = 3.000000, from 300 x 0.01.
        Ckinen[c] = 0.01;
        Cxvel[c] = 1;
        Cyvel[c] = Czvel[c] = 0;
        Cap[c] = 2;
        Csource[c] = 4;
        if (x.nf > 1) {
            Capm[x.k][c] = 3;
            Csourcem[x.k][c] = 6;
        }
        Bsource[x.k][b] = 0.5;
        Cvol[c] = 0.5;
        // The shear is stored by grid column and not by bed cell, so the bed cell's i and j are
        // looked up first.
        if (x.f499) bedshear[Bkooi[b]][Bkooj[b]] = 1.5;
        reportInstability(x.k, c);
        const std::string cs = std::to_string(c), bs = std::to_string(b);
        EXPECT_EQ(log(), "Warning for instability in TSC method: high sediment conc(" + std::to_string(x.k) + "," + cs +
                             ")=0.900000, depth = 1.000000 Bconc[" + bs +
                             "] = 0.050000, frac = 0.500000\n"
                             "NoVcells = 2, c_bed = " + std::to_string(Bcellb[b]) +
                             ", 300k = 3.000000, velocity = 1.000000 0.000000 0.000000, Ckdist = 0.250000, "
                             "Cconc[top] = 0.100000\n" + x.last);
    }
}

// One cell has a Capm that is too small and another a Csourcem that is too large, in different
// sizes, so each of the two conditions has to give its own warning.
TEST_F(StepLines, TscWarningsForSmallCapmAndLargeCsourcem) {
    build(2, 0);
    logTruncate();
    for (int l = 1; l <= 2; ++l)
        for (int n = 1; n <= NoCells; ++n) {
            Capm[l][n] = 1;
            Csourcem[l][n] = 1e8;  // not above the limit
        }
    // With six decimals this prints as 0.000000 in the expected line, though it isn't zero.
    Capm[1][c] = 1e-9;
    Csourcem[2][top] = 2e8;
    // Volume and face area differ between the two cells, which shows that each warning takes the
    // values of its own cell.
    Cvol[c] = 0.5;
    Cvol[top] = 0.25;
    Faz[Csurfb[c]] = 1;
    Faz[Csurfb[top]] = 2;
    writeTscWarnings();
    const std::string ij = "i=" + std::to_string(Bkooi[b]) + ", j=" + std::to_string(Bkooj[b]);
    EXPECT_EQ(log(), "Warning in TSC method: l=1, " + ij + ", Capm = 0.000000, Csourcem = 100000000.000000\n"
                     "Vol = 0.500000, Az = 1.000000\n"
                     "Warning in TSC method: l=2, " + ij + ", Capm = 1.000000, Csourcem = 200000000.000000\n"
                     "Vol = 0.250000, Az = 2.000000\n");
}

TEST_F(StepLines, SedimentThicknessOverTheG29Rectangle) {
    build(1, 0);
    const BlockRecord& r = BlockTable[1];
    // Starts one line before the first cell because the corner points around the cells are filled:
    // 3 x 2 points for 2 x 1 columns.
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            zval[i][j][1] = 0.5;
            Surfaces[3][i][j] = -0.5;  // one metre of sediment
            // The deposit for depositedVolumeG29: 0.2 m on two columns of 2 m2 each is 0.8 m3, and
            // 0.4 m3 once one column is left out below.
            Surfaces[1][i][j] = 0.2;
        }
    for (int n = 1; n <= NoBedCells; ++n) Barea[n] = 2;
    Gint(29, 1) = r.istart;
    Gint(29, 2) = r.iend + 5;  // beyond the grid: only its columns count
    Gint(29, 3) = r.jstart;
    Gint(29, 4) = r.jend;
    logTruncate();
    writeSedimentThicknessLine();
    EXPECT_EQ(log(), "G 29 data set sediment thickness: 4.000000 m3\n");  // two columns of 2 m2
    EXPECT_DOUBLE_EQ(depositedVolumeG29(), 0.8);
    zval[r.istart][r.jstart][0] = 0;  // a column without cells adds nothing
    EXPECT_DOUBLE_EQ(depositedVolumeG29(), 0.4);
}

// Builds the clock stamps by hand at one-second distances, so that each printed time is known
// beforehand.
TEST_F(StepLines, StepTimingLinesFromTheStamps) {
    build(1, 0);
    // Lies 100 s in the past, so that the stamps, the last at base + 19, are all earlier than the
    // clock reading taken in the call.
    const double base = omp_get_wtime() - 100;
    std::fill(WallStart, WallStart + WallStampSlots, 0.0);
    WallStart[0] = base;
    // The first sediment stamp is measured from here: base + 2 less base + 1 gives the step of 1 s
    // that the loop expects for w = 0 too.
    WallStart[7] = base + 1;  // the flow driver's last stamp
    for (int w = 0; w < 18; ++w) MorphTimestamps[w] = base + 2 + w;
    // The call adds to this total, so the difference is compared with the printed duration.
    const double sedimentBefore = SedimentTime;
    logTruncate();
    writeTimingLine(StepTiming);
    const std::string text = log();
    std::size_t at = 0;
    // One line for each of the 18 stamps and a last one, numbered 34 to 52. The last takes the
    // present clock, so its times can't be given beforehand and just its number is checked.
    for (int w = 0; w <= 18; ++w) {
        SCOPED_TRACE(w);
        int number = 0;
        double since = 0, step = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "MORPH: OpenMP %d = %lf, %lf\n", &number, &since, &step), 3);
        EXPECT_EQ(number, w + 34);
        if (w < 18) {
            EXPECT_NEAR(since, 2 + w, 1e-6);
            EXPECT_NEAR(step, 1, 1e-6);
        }
        // Goes on to the start of the next line; after the loop this is the line with the total.
        at = text.find('\n', at) + 1;
    }
    double duration = 0, since = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "Sediment computation time: %lf seconds at %lf seconds\n", &duration, &since), 2);
    EXPECT_NEAR(SedimentTime - sedimentBefore, duration, 1e-5);
    // From base + 2 to now, which is at least 100 s after base, so 98 s or more.
    EXPECT_GE(duration, 98 - 1e-6);  // from stamp 0 to now
    // One time counts from base and the other from base + 2, so they differ by 2 s. The tolerance
    // covers the rounding to six printed decimals.
    EXPECT_NEAR(since - duration, 2, 1e-5);
}

}  // namespace

namespace {

// This count and LastStep stand at namespace scope because the lambdas that use them capture
// nothing: steps() takes a plain function pointer.
int ResultWrites = 0;
int LastStep = 0;

class StepOutputs : public CaseFolderTest {
protected:
    BoxGridShape shape;
    void SetUp() override {
        CaseFolderTest::SetUp();
        shape.nx1 = 3;
        shape.ny = 3;
        shape.nz = 2;
        // Two sizes, set before the grid is made, so that the inconc.res line has two inflows and
        // bootime two volumes.
        nfractions = 2;
        buildBoxGrid(shape);
        ResultWrites = 0;
        setOutputFilesWriteObserver([] { ++ResultWrites; });
    }
    void TearDown() override {
        // Without this the observer would go on counting the writes of later tests.
        setOutputFilesWriteObserver(nullptr);
        InspaceMode = 0;
        stimet = 0;
        Iter = 0;
        CaseFolderTest::TearDown();
    }
    // A step lasts one second here, so the times written to the files are also the step numbers.
    void steps(int n, void (*output)()) {
        for (int iter = 1; iter <= n; ++iter) {
            Iter = iter;
            stimet = iter;
            output();
        }
    }
};

TEST_F(StepOutputs, BarcelonaLinesEveryNStepsAlongTheGridLine) {
    const BlockRecord& r = BlockTable[1];
    // The expected lines rest on these limits: cells 2 to 4 lie between the points 1 to 4, hence
    // four values per line.
    ASSERT_EQ(r.jstart, 2);
    ASSERT_EQ(r.jend, 4);
    Fint(522, 1) = 5;
    Fint(522, 2) = 3;
    createMonitoringFiles(3);
    for (int j = 1; j <= 4; ++j) {
        // Level 1 is the bed, written to barcelona, and level nk the water surface, written to
        // barcelona_wl. The values rise with j, so a shifted or reversed line would show.
        zval[3][j][1] = 0.1 * j;
        zval[3][j][nk] = 1 + j;
    }
    // Ten steps at an interval of 5 give lines at steps 5 and 10.
    steps(10, writeBedLineOutputs);
    EXPECT_EQ(readFile("barcelona"), "5.000000 0.100000 0.200000 0.300000 0.400000 \n"
                                     "10.000000 0.100000 0.200000 0.300000 0.400000 \n");
    EXPECT_EQ(readFile("barcelona_wl"), "5.000000 2.000000 3.000000 4.000000 5.000000 \n"
                                        "10.000000 2.000000 3.000000 4.000000 5.000000 \n");
}

TEST_F(StepOutputs, ScourInconcAndBootimeLines) {
    Fint(514, 1) = 1;
    Fletter(1) = 'D';
    InspaceMode = 1;
    createMonitoringFiles(5);
    createMonitoringFiles(10);
    Iter = 7;
    stimet = 3.5;
    ScourDepth = 0.25;
    writeScourLine();
    EXPECT_EQ(readFile("scour"), "Time iteration, time (sec), scour depth (m)\n7, 3.500000, 0.250000\n");
    FractionInflowMass[1] = 1.5;
    FractionInflowMass[2] = 2.5;
    // The argument tells whether this is the step the run ends with.
    writePeriodicOutputs(false);
    EXPECT_EQ(readFile("inconc.res"), "Time (sec), inflow (kg) for different sizes\n\n3.500000 1.500000 2.500000\n");

    Fletter(1) = 'H';
    createMonitoringFiles(10);
    for (int c = 1; c <= NoCells; ++c) {
        // Each cell holds 0.5 x 0.1 = 0.05 m3 of size 1 and 0.5 x 0.2 = 0.1 m3 of size 2, which
        // times the 18 cells are the last two values of the line.
        Cvol[c] = 0.5;
        Cconc[1][c] = 0.1;
        Cconc[2][c] = 0.2;
    }
    for (int e = 1; e <= 6; ++e) MaxResidual[e] = e * 1e-3;
    InnerIterationsDone = 11;
    writePeriodicOutputs(false);
    const std::string line = readFile("bootime");
    ASSERT_EQ(line.back(), '\n');
    std::vector<double> values;
    // Reads numbers up to the newline. The check on end stops the test where strtod finds no
    // number; without it the loop would not come to an end.
    for (const char* p = line.c_str(); *p != '\n';) {
        char* end = nullptr;
        values.push_back(std::strtod(p, &end));
        ASSERT_NE(end, p);
        p = end + 1;  // one blank after each value
    }
    ASSERT_EQ(values.size(), 13u);  // step, four counts, six residuals, two volumes
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(values[1], 11);
    EXPECT_EQ(values[2], NoCells);
    EXPECT_EQ(values[3], NoSurfaces);
    EXPECT_EQ(values[4], NoPoints);
    // Index 10 is the sixth residual: the step and four counts take 0 to 4, the residuals 5 to 10.
    EXPECT_DOUBLE_EQ(values[10], 6e-3);
    EXPECT_NEAR(values[11], 0.05 * NoCells, 1e-12);  // 18 cells of 0.5 m3 at 0.1
    EXPECT_NEAR(values[12], 0.1 * NoCells, 1e-12);
    // Each value 22 wide: "7 11 18 75 48 " then the first residual.
    EXPECT_EQ(line.compare(0, 37, "7 11 18 75 48 1.0000000000000000e-03 "), 0) << line;
}

// The step's result files (the restart set) come every P 10 steps whatever the
// flow driver (the drivers write none in a sediment step), or every step
// after step P 15, but in the step the run ends with: its end writes them.
TEST_F(StepOutputs, SchedulesOfThePeriodicOutputs) {
    struct Case {
        const char* name;
        void (*set)();
        int stepsRun;
        int results, unstruc, dunes;
    };
    // P 10 2 over 7 steps writes at 2, 4 and 6; when the run ends at step 6 just 2 and 4 remain.
    // The last step is left out for the result files alone: F 101, with 2 as the smallest value
    // above 0, still counts steps 2, 4 and 6 of 6, and F 370 counts 3 and 6.
    const Case cases[] = {
        {"F 454 1, F 68 0, P 10 2", [] { Pint(10) = 2; Fint(454) = 1; }, 7, 3, 0, 0},
        {"F 68 2, P 10 2", [] { Pint(10) = 2; Fint(68) = 2; }, 7, 3, 0, 0},
        {"F 454 2, P 10 3", [] { Pint(10) = 3; Fint(454) = 2; }, 7, 2, 0, 0},
        {"F 454 2, P 10 0", [] { Fint(454) = 2; }, 6, 0, 0, 0},
        {"P 10 2, the run ends at step 6", [] { Pint(10) = 2; }, 6, 2, 0, 0},
        {"P 15 4: steps 5 and 6, the run ends at 7", [] { Pint(15) = 4; }, 7, 2, 0, 0},
        {"F 101 smallest positive", [] { Fint(101, 1) = 2; Fint(101, 2) = 0; Fint(101, 3) = -1; Fint(101, 4) = 4; }, 6, 0, 3, 0},
        {"F 370 every 3", [] { Fint(370, 1) = 3; Fint(370, 2) = 2; Fint(370, 3) = 4; Fint(370, 4) = 2; Fint(370, 5) = 1; }, 6, 0, 0, 2},
        {"F 370 second 0", [] { Fint(370, 1) = 3; }, 6, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The schedules are cleared by hand because the grid is kept from case to case. The third
        // to fifth values of F 370 stay, but the last row's second value of 0 still turns the
        // analysis off.
        for (int p = 1; p <= 4; ++p) Fint(101, p) = 0;
        Pint(10) = Pint(15) = Fint(68) = Fint(454) = Fint(370, 1) = Fint(370, 2) = Fint(433, 1) = 0;
        // The dune state and the file are both dropped, so each case begins with a new header and
        // the count below holds for it alone.
        resetDuneState();
        std::filesystem::remove("dune");
        c.set();
        ResultWrites = 0;
        // Set before the steps run, as the lambda compares the step number with it.
        LastStep = c.stepsRun;
        steps(c.stepsRun, [] {
            writeBedLineOutputs();
            writePeriodicOutputs(Iter.load() == LastStep);
        });
        EXPECT_EQ(ResultWrites, c.results);
        int unstrucFiles = 0;
        for (int n = 0; n < 10; ++n)
            if (std::filesystem::remove("unstruc." + std::to_string(n))) ++unstrucFiles;
        EXPECT_EQ(unstrucFiles, c.unstruc);
        // One "dune" line per analysis under its header.
        const std::string dune = readFile("dune");
        // The header takes one of the newlines; an empty text means no analysis was written and
        // counts as 0.
        EXPECT_EQ(dune.empty() ? 0 : std::count(dune.begin(), dune.end(), '\n') - 1, c.dunes);
    }
}

}  // namespace

namespace {

class RunReport : public CaseFolderTest {
protected:
    BoxGridShape shape;
    void SetUp() override {
        CaseFolderTest::SetUp();
        shape.nx1 = 2;
        shape.ny = 1;
        shape.nz = 2;
        buildBoxGrid(shape);
        // Drops what was logged up to here, so that the tests can compare the log from its first
        // character.
        logTruncate();
    }
    void TearDown() override {
        // These totals run over a whole run and lie outside the grid, so the class clears them
        // itself.
        SurfaceUpdates = SurfaceUpdateFailures = 0;
        std::fill(NoErrorsTrekant, NoErrorsTrekant + MaxTrekantCodes, 0);
        NoBedSamples = NoMeasuredPoints = SumDepthCount = 0;
        stimet = 0;
        CaseFolderTest::TearDown();
    }
};

TEST_F(RunReport, TimeInSecondsHoursOrDays) {
    // The unit follows the size of the time: 9000 s stays in seconds, 20000 / 3600 = 5.555556
    // hours and 1e7 / 86400 = 115.740741 days.
    const std::pair<double, const char*> cases[] = {
        {9000, "Time: 9000.000000 seconds\n"},
        {20000, "Time: 5.555556 hours\n"},
        {1e7, "Time: 115.740741 days\n"},
    };
    for (const auto& c : cases) {
        logTruncate();
        stimet = c.first;
        writeRunReportHead();
        // rfind with position 0 looks at the start of the text alone, so the time has to be the
        // first thing logged.
        EXPECT_EQ(log().rfind(c.second, 0), 0u) << log();
    }
}

TEST_F(RunReport, SurfaceAdviceTrekantAndGridSize) {
    struct Case {
        int updates, failures;
        bool advice;
    };
    // The advice depends on the failures relative to the updates: 10 in 100 stay without it, 11 in
    // 100 bring it, and so does 1 in 5. With no updates and no failures neither line appears.
    const Case cases[] = {{100, 10, false}, {100, 11, true}, {5, 1, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.updates * 1000 + c.failures);
        logTruncate();
        SurfaceUpdates = c.updates;
        SurfaceUpdateFailures = c.failures;
        NoErrorsTrekant[0] = 2;
        NoErrorsTrekant[26] = 1;
        NoErrorsTrekant[27] = 5;  // beyond the codes reported
        writeRunReportHead();
        const std::string text = log();
        EXPECT_EQ(text.find("Surface updated") != std::string::npos, c.updates > 0);
        EXPECT_EQ(text.find("Surface update failed") != std::string::npos, c.failures > 0);
        EXPECT_EQ(text.find("Advice for solving problem of too few surface updates: \n"
                            "1. Increase the number of inner iterations for each time step: F 33 data set\n"
                            "2. Decrease relaxation coefficients: K 3 data set\n"
                            "3. Use multi-grid method: F 168 / K 5 data sets\n"
                            "4. Increase the residual criteria for updates: F 224 data set\n"
                            "5. Increase scaling parameters for k and epsilon: F 200 data set\n") != std::string::npos,
                  c.advice)
            << text;
        // The codes from 1 to 25 are zero and have no line. As the tail is compared without a gap,
        // a line for code 27 before the grid size would be noticed.
        const std::string tail = "NoErrorsTrekant[0]=2\nNoErrorsTrekant[26]=1\nGrid size: Cells: " +
                                 std::to_string(NoCells) + ", Surfaces: " + std::to_string(NoSurfaces) +
                                 ", Points: " + std::to_string(NoPoints) + "\n";
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    }
}

TEST_F(RunReport, BedStatisticsAndAnEmptyRaster) {
    resetCaseState();
    // The raster covers columns i = 2 to 3 at j = 2. F 358 has to be set before the grid is made,
    // as the comment below says.
    Fint(358, 1) = 2;
    Fint(358, 2) = 3;
    Fint(358, 3) = 2;
    Fint(358, 4) = 2;
    buildBoxGrid(shape);  // the raster is sized by F 358
    ASSERT_TRUE(f358raster1);
    NoBedSamples = 2;
    for (int i = 2; i <= 3; ++i) {
        // The rasters hold sums over the samples, here two. The sums 4 and 6 give depths of 2 and
        // 3 m and their mean of 2.5 m; in the same way 1.0 gives a level of 0.5 m, 0.2 a deviation
        // of 0.1 m and 40 a K factor of 20.
        f358raster1[i][2] = 2.0 * i;  // depths 2 and 3 m over two samples
        f358raster2[i][2] = 1.0;
        f358raster3[i][2] = 0.2;
        f358raster4[i][2] = 40;
        Surfaces[0][i][2] = 0.5;
    }
    writeRunReportHead();
    const std::string stats = "\nBed statistics after 2 samples\n"
                              "i, j, depth [m], orig. bedlevel [m], bedlevel [m], bedlevel deviation [m]\n"
                              "2 2 2.000000 0.500000 0.500000 0.100000\n"
                              "3 2 3.000000 0.500000 0.500000 0.100000\n"
                              "Average depth: 2.500000 m, Average bed deviation: 0.100000 m\n"
                              "Average K factor: 20.000000\n\n";
    EXPECT_NE(log().find(stats), std::string::npos) << log();

    // j2 below j1: no points, and averages of 0 instead of a division by 0.
    logTruncate();
    Fint(358, 4) = 1;
    writeRunReportHead();
    // The averages come straight after the table's header, which shows that no row was written.
    EXPECT_NE(log().find("bedlevel deviation [m]\nAverage depth: 0.000000 m, Average bed deviation: 0.000000 m\n"
                         "Average K factor: 0.000000\n\n"),
              std::string::npos)
        << log();
}

TEST_F(RunReport, TailAveragesMeasuredBedAndTimingSummary) {
    // All sums are divided by a count of 4: the depth 2 / 4 = 0.5 m, and the shears 4, 8, 12 and
    // 16 become 1 to 4.
    SumDepthCount = 4;
    SumDepth = 2;
    SumShear1 = 4;
    SumShear2 = 8;
    SumShear3 = 12;
    SumShear4 = 16;
    NoMeasuredPoints = 4;
    BedChangeDeviation = 0.4;
    AvMeasured = 2;
    Fletter(1) = 'P';
    WaterSolveTime = 1;
    SedimentTime = 2;
    SlideTime = 3;
    GridTimeTotal = 4;
    SurfaceTime = 5;
    SlideVertTime = 6;
    writeRunReportTail();
    EXPECT_EQ(log(), "Time-averaged depth: 0.500000 m, shears: 1.00000e+00 2.00000e+00 3.00000e+00 4.00000e+00 Newton\n"
                     "Standard deviation measured-computed bed changes: 0.100000 meters. Av. measured: 0.500000 meters.\n\n"
                     "Time: Watersolve: 1.000000, Sediments: 2.000000, Slides: 3.000000, Grid: 4.000000, Surface: "
                     "5.000000, SlideVert: 6.000000\n");
    // The report divides these two globals in place, so they hold sums before the call and means
    // after it.
    EXPECT_DOUBLE_EQ(BedChangeDeviation, 0.1);  // kept divided
    EXPECT_DOUBLE_EQ(AvMeasured, 0.5);
    // TearDown doesn't clear these six totals, so the test does it itself.
    WaterSolveTime = SedimentTime = SlideTime = GridTimeTotal = SurfaceTime = SlideVertTime = 0;
}

}  // namespace

namespace {

TEST_F(RunReport, BedListingOfTheWetColumns) {
    Fletter(1) = 'B';
    // The listing covers this range of bed cells, here both columns, so that the dry one is left
    // out for being dry and not for lying outside.
    BedCellFirst = 1;
    BedCellLast = NoBedCells;
    ASSERT_EQ(NoBedCells, 2);
    const int c0 = Bcellb[1];
    const int top = Ccellt[c0];
    ASSERT_GT(top, 0);
    Bedmove[1] = 0.01;
    // Gives the listed shear of 3 Pa: 300 x 0.01.
    Ckinen[c0] = 0.01;
    for (int c : {c0, top}) {
        Ckdist[c] = 0.25;
        // With the y component of 0.8 the speed is sqrt(0.36 + 0.64) = 1 m/s.
        Cxvel[c] = 0.6;
        Cyvel[c] = 0.8;  // speed 1 m/s
        Cconc[1][c] = 0.001;
    }
    Bcellb[2] = 0;  // a dry column is not listed
    writeRunReportHead();
    // Transport: two cells of 0.5 m at 1 m/s and 0.001, times 2650: 2.65.
    char line[128];
    std::snprintf(line, sizeof line, "%8d %8d %16s %12s %16s %16s\n", 1, c0, "0.01", "0.250000", "3", "2.65");
    // The expected text runs from the start of the log through "Time: ", so a row for the dry
    // column between the two would make the comparison fail.
    EXPECT_EQ(log().rfind(std::string("\n2D cell, 3D cell, Bedmove (m), 1/2 cell height (m), Bed shear (Pa), sediment "
                                      "transp. (kg/s/m)\n") + line + "Time: ",
                          0),
              0u)
        << log();
}

}  // namespace
