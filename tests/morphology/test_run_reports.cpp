// The monitoring files of the sediment run: their creation with headers, the
// state files of a step on their schedules, and the files that cannot be
// written.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/params_f3.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/morphology/run_reports.h"
#include "core/results/alldata.h"

#include <filesystem>
#include <string>

namespace {

using ::testing::ExitedWithCode;

class RunReports : public CaseFolderTest {
protected:
    BoxGridShape shape;
    void SetUp() override {
        CaseFolderTest::SetUp();
        shape.nx1 = 3;
        shape.ny = 3;
        shape.nz = 2;
        buildBoxGrid(shape);
        AlldataTimeIndex = 0;
    }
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
    Fletter(1) = 'H';
    createMonitoringFiles(10);
    EXPECT_EQ(readFile("bootime"), "");

    // Without their data sets the start steps leave the files alone.
    resetCaseState();
    buildBoxGrid(shape);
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
    Fint(174, 2) = 2;
    createMonitoringFiles(10);
    EXPECT_EQ(readFile("outconc"), "");
}

TEST_F(RunReports, FileThatCannotBeCreatedEndsTheRun) {
    struct Case {
        int step;
        const char* blocked;  // a directory of this name cannot be opened as a file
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
        Fint(522, 1) = 5;
        Fint(522, 2) = 3;
        Fint(514, 1) = 1;
        F368Flag = 1;
        Fint(378) = 1;
        Fint(377) = 1;
        InspaceMode = 1;
        Fletter(1) = std::string(c.blocked) == "bootime" ? 'H' : 'D';
        EXPECT_EXIT(createMonitoringFiles(c.step), ExitedWithCode(exitStatus(c.code)), "");
        if (c.message) {
            EXPECT_EQ(log(), c.message);
        } else {
            EXPECT_EQ(log(), "");
        }
        std::filesystem::remove(c.blocked);
    }
}

TEST_F(RunReports, BarcelonaLineOutsideTheGridStopsAtTheStart) {
    for (int line : {0, ni + 1}) {
        SCOPED_TRACE(line);
        logTruncate();
        Fint(522, 1) = 5;
        Fint(522, 2) = line;
        EXPECT_EXIT(createMonitoringFiles(3), ExitedWithCode(exitStatus(-1)), "");
        EXPECT_EQ(log(), "Error for F 522 in control: grid line " + std::to_string(line) + " is outside the grid\n");
        EXPECT_FALSE(fileExists("barcelona"));
    }
}

TEST_F(RunReports, AlldataEveryF389FromStepTwoAndOnePerStepAtATimes) {
    Fint(389) = 2;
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
    Surfaces[1][2][2] = 0.3;
    const int i0 = BlockTable[1].istart - 1, j0 = BlockTable[1].jstart - 1;
    Surfaces[1][i0][j0] = 0.2;  // the block's first corner is reset too
    stimet = 7;
    Iter = 5;
    const int atStart = alldataWriteCalls();
    writeStateFiles();
    EXPECT_EQ(alldataWriteCalls() - atStart, 1);
    EXPECT_EQ(AlldataTimeIndex, 1);
    EXPECT_EQ(StatusText.get(), "Have written alldata file");
    EXPECT_EQ(Surfaces[1][2][2], 0.0);
    EXPECT_EQ(Surfaces[1][i0][j0], 0.0);
    Iter = 6;
    writeStateFiles();
    EXPECT_EQ(alldataWriteCalls() - atStart, 2);
    Iter = 7;
    stimet = 100;
    writeStateFiles();
    EXPECT_EQ(alldataWriteCalls() - atStart, 2);  // no A time left
    EXPECT_EQ(AlldataTimeIndex, 2);
}

}  // namespace
