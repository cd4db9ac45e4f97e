// Block grids from grid point files: "koosurf" as the case's grid, as an
// extra block after the last one, and "koosurf.nes" as a placed nested block.
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/grid/koosurf.h"
#include "core/run/run_control.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <string>

namespace {

using ::testing::ExitedWithCode;

// Points i = 1..ni, j = 1..nj with x = 10 (i-1), y = 2 (j-1), bed 0, water 1.
std::string channelPoints(int ni, int nj) {
    std::string s;
    char line[128];
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) {
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, 10.0 * (i - 1), 2.0 * (j - 1), 0.0, 1.0);
            s += line;
        }
    return s;
}

// The block fields that differ between the kinds of import. The tests here expect flags 1, 0, 1
// for a block from "koosurf" and 0, 0, 0 with nested 1 for one from "koosurf.nes".
struct BlockShape {
    int istart, iend, jstart, jend, nested, flagA, flagB, flagC;
};

// The table counts from 1, so n is the block number itself. The fields after flagC are compared
// with fixed values, since the imports tested here are expected to leave them the same; levels
// follows nk of the case that is open.
void expectBlock(int n, const BlockShape& want) {
    const BlockRecord& b = BlockTable[n];
    EXPECT_EQ(b.istart, want.istart) << "block " << n;
    EXPECT_EQ(b.iend, want.iend) << "block " << n;
    EXPECT_EQ(b.jstart, want.jstart) << "block " << n;
    EXPECT_EQ(b.jend, want.jend) << "block " << n;
    EXPECT_EQ(b.nested, want.nested) << "block " << n;
    EXPECT_EQ(b.flagA, want.flagA) << "block " << n;
    EXPECT_EQ(b.flagB, want.flagB) << "block " << n;
    EXPECT_EQ(b.flagC, want.flagC) << "block " << n;
    EXPECT_EQ(b.interpolate, 1) << "block " << n;
    EXPECT_EQ(b.levels, nk) << "block " << n;
    EXPECT_EQ(b.shown, 1) << "block " << n;
    EXPECT_EQ(b.kind, 0) << "block " << n;
    EXPECT_EQ(b.height, 0.0) << "block " << n;
    EXPECT_EQ(b.waterlevel, 0.0) << "block " << n;
}

// openCase has to run before lastBlockEndsAt, which writes into the Xgrid that readControl sets
// up. A test that wants an added block to start higher up in j calls lastBlockEndsAt next, and
// only then the reader.
class Koosurf : public CaseFolderTest {
protected:
    void openCase(int gi, int gj, int gk = 11) {
        // The first two integers of the G 1 data set are the ni and nj that the size checks are
        // measured against, and the third is nk. A file whose largest indexes are 11 and 6 needs
        // at least 13 and 8 here.
        readControl("G 1 " + std::to_string(gi) + " " + std::to_string(gj) + " " + std::to_string(gk) + " 1\n");
        ASSERT_NE(Xgrid, nullptr);
        NoBlocks = 0;
    }
    // A block that ends at grid line jend, as the last one of the table; it
    // lies far west of the files' points, so that an added block has room.
    void lastBlockEndsAt(int jend) {
        // Sets the table back to a single block, even when an import has just added a second one.
        // The next import is then shifted by this jend and not by that of the block added before.
        NoBlocks = 1;
        BlockTable[1] = BlockRecord();
        BlockTable[1].istart = 2;
        BlockTable[1].iend = 10;
        BlockTable[1].jstart = 2;
        BlockTable[1].jend = jend;
        for (int i = 1; i <= 10; ++i)
            for (int j = 1; j <= jend; ++j) Xgrid[i][j] = -1000.0 + i;
    }
};

}  // namespace

TEST_F(Koosurf, ReadsTheCaseGridAtTheFileIndexes) {
    openCase(13, 8);
    writeFile("koosurf", channelPoints(11, 6));
    readKoosurf();
    ASSERT_EQ(NoBlocks, 1);
    expectBlock(1, {2, 11, 2, 6, 0, 1, 0, 1});
    EXPECT_EQ(BlockID, 1);
    EXPECT_DOUBLE_EQ(Xgrid[11][6], 100.0);
    EXPECT_DOUBLE_EQ(Ygrid[11][6], 10.0);
    EXPECT_DOUBLE_EQ(Xgrid[5][3], 40.0);
    EXPECT_DOUBLE_EQ(Ygrid[5][3], 4.0);
    // Level 1 of zval holds the bed from the fifth number of the file line, level nk the water
    // level from the sixth.
    EXPECT_DOUBLE_EQ(zval[5][3][1], 0.0);
    EXPECT_DOUBLE_EQ(zval[5][3][nk], 1.0);
    EXPECT_TRUE(contains(log(), "Have read koosurf file: max i: 11, max j: 6\n\n")) << log();
}

TEST_F(Koosurf, ARepeatedReadStartsTheBlockTableAfresh) {
    openCase(13, 8);
    writeFile("koosurf", channelPoints(11, 6));
    // Leaves traces of an earlier case in the table: a nested block 3, three blocks and four
    // connections. The reader has to clear the records as well as the counters, which is why
    // blocks 2 and 3 are looked at although NoBlocks is 1 at the end.
    BlockTable[3].nested = 2;
    NoBlocks = 3;
    NoBlockConnections = 4;
    readKoosurf();
    readKoosurf();
    EXPECT_EQ(NoBlocks, 1);
    EXPECT_EQ(NoBlockConnections, 0);
    expectBlock(1, {2, 11, 2, 6, 0, 1, 0, 1});
    EXPECT_EQ(BlockTable[3].nested, 0);
    EXPECT_EQ(BlockTable[2].iend, 0);
}

TEST_F(Koosurf, SizeAgainstG1) {
    // The smallest case that holds the file: 30 + 2 = 32 grid lines in i and 12 + 2 = 14 in j.
    openCase(32, 14);
    writeFile("koosurf", channelPoints(30, 12));
    readKoosurf();
    expectBlock(1, {2, 30, 2, 12, 0, 1, 0, 1});

    // One grid line short in i or in j: both name the size needed.
    for (const char* g1 : {"G 1 31 14 11 1\n", "G 1 32 13 11 1\n"}) {
        // The statement runs in a child process, so the smaller grid it sets up is gone afterwards
        // and the parent still has its 32 by 14 case. What the parent can check is the exit status
        // and the log.
        EXPECT_EXIT(
            {
                readControl(g1);
                readKoosurf();
            },
            ExitedWithCode(exitStatus(-4)), "")
            << g1;
        EXPECT_TRUE(contains(log(), "Error, increase the G 1 values in control file and try again\n"
                                    "The two first integers on G 1 data set should be at least 32 14\n"))
            << g1 << log();
    }
}

TEST_F(Koosurf, MissingFileEndsTheRun) {
    openCase(13, 8);
    // As the case's own grid the file is required, so the run ends. The two functions that add a
    // block only log the failed opening and return.
    EXPECT_EXIT(readKoosurf(), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_TRUE(contains(log(), "Error, can not open koosurf file\n")) << log();
}

TEST_F(Koosurf, PointIndexOutsideTheGridIsRefusedByEveryReader) {
    openCase(13, 30);
    struct Case {
        const char* file;
        const char* content;
        void (*read)();
        const char* message;
    };
    const Case cases[] = {
        {"koosurf", "1 1 0 0 0 1\n1 2 0 2 0 1\n0 2 0 2 0 1\n", readKoosurf,
         "Error in koosurf, line 3: grid point index (0,2) outside the grid\n"},
        {"koosurf", "1 1 0 0 0 1\n\n2 -1 0 2 0 1\n", addBlockFromKoosurf,
         "Error in koosurf, line 3: grid point index (2,-1) outside the grid\n"},
        {"koosurf.nes", "1 1 0 0 0 1\n-3 1 0 0 0 1\n", addNestedFromKoosurf,
         "Error in koosurf.nes, line 2: grid point index (-3,1) outside the grid\n"},
        {"koosurf.nes", "999999 0 0 0 0 1 1 0 0 1 0 5\n1 1 0 0 0 1\n1 0 0 0 0 1\n", addNestedFromKoosurf,
         "Error in koosurf.nes, line 3: grid point index (1,0) outside the grid\n"},
    };
    for (const Case& c : cases) {
        writeFile(c.file, c.content);
        // The file is written by the parent and read in the child, so one open case serves the
        // whole table of cases.
        EXPECT_EXIT(c.read(), ExitedWithCode(exitStatus(-1)), "") << c.content;
        EXPECT_TRUE(contains(log(), c.message)) << c.content << log();
        std::remove(c.file);
    }
}

TEST_F(Koosurf, BlockFromKoosurfFollowsTheLastBlock) {
    openCase(32, 36);
    writeFile("koosurf", channelPoints(30, 12));
    lastBlockEndsAt(20);
    addBlockFromKoosurf();
    ASSERT_EQ(NoBlocks, 2);
    // The j indexes are shifted by the last block's jend: 20 + 2 = 22 and 20 + 12 = 32. The i
    // indexes stay as they are in the file.
    expectBlock(2, {2, 30, 22, 32, 0, 1, 0, 1});
    EXPECT_EQ(BlockID, 2);
    // The file's point (5, 3) lands at grid point (5, 23).
    EXPECT_DOUBLE_EQ(Xgrid[5][23], 40.0);
    EXPECT_DOUBLE_EQ(Ygrid[5][23], 4.0);
    EXPECT_DOUBLE_EQ(zval[5][23][nk], 1.0);
    // Adding a block must leave the record of the block before it unchanged.
    EXPECT_EQ(BlockTable[1].jend, 20);
}

// Points i = 1..ni, j = 1..nj of channelPoints moved by (dx, dy).
std::string movedChannelPoints(int ni, int nj, double dx, double dy) {
    // Numbers the points like channelPoints and moves only their coordinates, so a test can place
    // the same block elsewhere in the plane without changing its size or its place in the arrays.
    std::string s;
    char line[160];
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) {
            std::snprintf(line, sizeof line, "%d %d %f %f 0 1\n", i, j, dx + 10.0 * (i - 1), dy + 2.0 * (j - 1));
            s += line;
        }
    return s;
}

TEST_F(Koosurf, BlockFromKoosurfLandsAtItsCoordinatesOrIsRefusedOnTopOfAnother) {
    // Block 1 is the case's own channel: x 0..100, y 0..10.
    openCase(13, 30);
    writeFile("koosurf", channelPoints(11, 6));
    readKoosurf();
    ASSERT_EQ(NoBlocks, 1);
    struct Case {
        const char* label;
        std::string points;
        bool refused;
    };
    // The narrow block spans x 10..30 and y -10..12, so its corners lie outside block 1 although
    // it runs straight across it; a test of the corners alone would miss it. The last case has x
    // 100..200 and shares only the line x = 100, which is no overlap. The accepted case comes last
    // because it adds a block, while the others need the table to hold block 1 alone.
    const Case cases[] = {
        {"the same file again", channelPoints(11, 6), true},
        {"half a cell east", movedChannelPoints(11, 6, 5, 0), true},
        {"a narrow block across it", movedChannelPoints(3, 12, 10, -10), true},
        {"beside block 1, sharing its east side", movedChannelPoints(11, 6, 100, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Empties the text first, so that a message found afterwards comes from this case and not
        // from the one before.
        StatusText.set("");
        writeFile("koosurf", c.points);
        // Point (5, 3) of the file would go to (5, 6 + 3), so this is a place that a refused block
        // would have overwritten if it were stored before the overlap check.
        const double before = Xgrid[5][9];
        addBlockFromKoosurf();
        if (c.refused) {
            EXPECT_EQ(NoBlocks, 1);
            EXPECT_TRUE(StatusText.equals("Block from koosurf: the new block overlaps block 1, nothing added "));
            EXPECT_EQ(Xgrid[5][9], before) << "nothing stored";
            EXPECT_EQ(BlockID, 1);
        } else {
            ASSERT_EQ(NoBlocks, 2);
            // Block 1 ends at jend 6, which gives 6 + 2 = 8 to 6 + 6 = 12. Point (5, 3) then has x
            // = 100 + 10 * 4 = 140 and y = 2 * 2 = 4.
            expectBlock(2, {2, 11, 8, 12, 0, 1, 0, 1});
            // The file's point (5, 3) at its own coordinates, grid point (5, 9).
            EXPECT_DOUBLE_EQ(Xgrid[5][9], 140.0);
            EXPECT_DOUBLE_EQ(Ygrid[5][9], 4.0);
            EXPECT_EQ(BlockID, 2);
        }
    }
}

TEST_F(Koosurf, BlockFromKoosurfChecksTheShiftedRange) {
    // 20 + 12 = 32 must stay below nj - 1: nj 33 is one line short.
    EXPECT_EXIT(
        {
            openCase(32, 33);
            writeFile("koosurf", channelPoints(30, 12));
            lastBlockEndsAt(20);
            addBlockFromKoosurf();
        },
        ExitedWithCode(exitStatus(-4)), "");
    // The size asked for includes the shift: 30 + 2 = 32 in i and 20 + 12 + 2 = 34 in j.
    EXPECT_TRUE(contains(log(), "Error, increase the G 1 values in control file and try again\n"
                                "The two first integers on G 1 data set should be at least 32 34\n"))
        << log();
}

TEST_F(Koosurf, BlockFromKoosurfMissingFileOrFullTableAddsNothing) {
    openCase(32, 36);
    lastBlockEndsAt(20);
    addBlockFromKoosurf();
    EXPECT_EQ(NoBlocks, 1);
    EXPECT_TRUE(contains(log(), "Error opening koosurf file\n\n")) << log();

    writeFile("koosurf", channelPoints(3, 3));
    writeFile("koosurf.nes", channelPoints(3, 3));
    // Only the counter is raised; the records behind it are not filled. Both files exist by now,
    // so the full table is the one reason left for adding nothing.
    NoBlocks = MaxBlocks;
    addBlockFromKoosurf();
    addNestedFromKoosurf();
    EXPECT_EQ(NoBlocks, MaxBlocks);
    std::string text = log();
    int found = 0;
    // Stepping one character past the start of a match lets the next search find the following
    // one. Two matches are expected, one from each of the two functions.
    for (size_t at = 0; (at = text.find("Error: the block table is full (99 blocks)\n", at)) != std::string::npos; ++at)
        ++found;
    EXPECT_EQ(found, 2) << text;
}

TEST_F(Koosurf, NestedWithoutMarkerIsStoredAsWritten) {
    openCase(13, 20);
    lastBlockEndsAt(6);
    writeFile("koosurf.nes", channelPoints(4, 3));
    addNestedFromKoosurf();
    ASSERT_EQ(NoBlocks, 2);
    // A nested block is shifted in j like an added one: 6 + 2 = 8 to 6 + 3 = 9. Without a marker
    // line the coordinates are stored as they stand, nothing is outblocked, and the new block
    // becomes the current one in BlockID.
    expectBlock(2, {2, 4, 8, 9, 1, 0, 0, 0});
    EXPECT_DOUBLE_EQ(Xgrid[4][9], 30.0);
    EXPECT_DOUBLE_EQ(Ygrid[4][9], 4.0);
    EXPECT_DOUBLE_EQ(zval[4][9][nk], 1.0);
    EXPECT_FALSE(fileExists("control.nes"));
    EXPECT_EQ(G13Count, 0);
    EXPECT_EQ(BlockID, 2);
}

TEST_F(Koosurf, NestedMarkerPlacesScalesAndTurnsTheBlock) {
    openCase(13, 20);
    // Reference (1, 1) at (100, 200); (1, 2) 10 m north of it, (2, 1) 10 m east.
    const std::string points =
        "1 1 100 200 -1 7\n"
        "1 2 100 210 -2 8\n"
        "2 1 110 200 -3 9\n"
        "2 2 110 210 -4 10\n";
    struct Case {
        // After the marker number come the region i1 i2 j1 j2, the reference grid point, its new x
        // and y, the scale, the angle in degrees and the common water level.
        const char* marker;
        double scale;
        double northX, northY, eastX, eastY;
        double level12;  // water level of point (1, 2)
    };
    // In the first case the north offset (0, 10) turns into (10, 0) and the east offset (10, 0)
    // into (0, -10), both added to (1000, 500). In the second they double to (0, 20) and (20, 0).
    // With 999998 the file's level 8 is kept and 55 is ignored; with 999999 the 55 replaces it.
    const Case cases[] = {
        // Turned 90 degrees clockwise: north becomes east, east becomes south.
        {"999998 2 3 4 5 1 1 1000 500 1 90 55\n", 1, 1010, 500, 1000, 490, 8},
        // Scale 2, no turn, common level.
        {"999999 2 3 4 5 1 1 1000 500 2 0 55\n", 2, 1000, 520, 1020, 500, 55},
    };
    for (const Case& c : cases) {
        // Without a last block the shift in j is 0, so the points are found at their file indexes
        // in both cases.
        NoBlocks = 0;
        writeFile("koosurf.nes", std::string(c.marker) + points);
        addNestedFromKoosurf();
        ASSERT_EQ(NoBlocks, 1) << c.marker;
        expectBlock(1, {2, 2, 2, 2, 1, 0, 0, 0});
        EXPECT_NEAR(Xgrid[1][1], 1000, 1e-9) << c.marker;
        EXPECT_NEAR(Ygrid[1][1], 500, 1e-9) << c.marker;
        EXPECT_NEAR(Xgrid[1][2], c.northX, 1e-9) << c.marker;
        EXPECT_NEAR(Ygrid[1][2], c.northY, 1e-9) << c.marker;
        EXPECT_NEAR(Xgrid[2][1], c.eastX, 1e-9) << c.marker;
        EXPECT_NEAR(Ygrid[2][1], c.eastY, 1e-9) << c.marker;
        // The bed level keeps its value from the file under both markers; the common level
        // replaces the water level only.
        EXPECT_DOUBLE_EQ(zval[1][2][1], -2) << c.marker;
        EXPECT_DOUBLE_EQ(zval[1][2][nk], c.level12) << c.marker;
        // The distance between the far corners scales too.
        EXPECT_NEAR(std::hypot(Xgrid[2][2] - Xgrid[1][1], Ygrid[2][2] - Ygrid[1][1]), c.scale * std::sqrt(200.0),
                    1e-9);
        EXPECT_EQ(BlockID, 0);
    }
}

TEST_F(Koosurf, NestedImportsAppendOutblockingToControlNesAndG13) {
    openCase(13, 30);
    // The line that is already in the file shows that the import appends to control.nes and does
    // not start it anew.
    writeFile("control.nes", "kept line\n");
    lastBlockEndsAt(6);
    writeFile("koosurf.nes", "999998 3 4 2 3 1 1 0 0 1 0 5\n" + channelPoints(4, 3));
    addNestedFromKoosurf();
    lastBlockEndsAt(10);
    addNestedFromKoosurf();
    // The region 3 4 2 3 is shifted in j only. Behind jend 6 it becomes 3 4 8 9, and behind jend
    // 10 it becomes 3 4 12 13. The levels run from 2 to nk, which is 11 here.
    EXPECT_EQ(readFile("control.nes"),
              "kept line\n"
              "Add new data set for outblocking to control file: G 13 1 3 4 8 9 2 11\n"
              "Add new data set for outblocking to control file: G 13 1 3 4 12 13 2 11\n");
    ASSERT_EQ(G13Count, 2);
    // The list counts from 1, so entry 2 is the area of the second import, in the same shifted
    // indexes as the line written to control.nes.
    const G13Record& g = G13List[2];
    EXPECT_EQ(g.code, 1);
    EXPECT_EQ(g.ifirst, 3);
    EXPECT_EQ(g.ilast, 4);
    EXPECT_EQ(g.jfirst, 12);
    EXPECT_EQ(g.jlast, 13);
    EXPECT_EQ(g.kfirst, 2);
    EXPECT_EQ(g.klast, 11);
    EXPECT_EQ(BlockID, 0);

    // i1 = 0: the line is written, no area is added.
    writeFile("koosurf.nes", "999998 0 4 2 3 1 1 0 0 1 0 5\n" + channelPoints(4, 3));
    addNestedFromKoosurf();
    EXPECT_EQ(G13Count, 2);
    EXPECT_TRUE(contains(readFile("control.nes"), "G 13 1 0 4 "));
}

TEST_F(Koosurf, NestedNoPlacementMarkerAppendsTheBlockOnly) {
    openCase(13, 30);
    // A mark at the place where point (1, 1) would be stored. It survives the import, which shows
    // that 999997 takes the block's size from the file but stores no coordinates.
    Xgrid[1][1] = -77;
    writeFile("koosurf.nes", "999997 3 4 2 3 1 1 0 0 1 0 5\n1 1 5 5 0 1 9\n3 2 5 5 0 1 9\n");
    addNestedFromKoosurf();
    ASSERT_EQ(NoBlocks, 1);
    // The size comes from the largest indexes, i = 3 and j = 2. The file gives two of the six
    // points and this is accepted here, unlike in a koosurf file, where a missing point ends the
    // run. The seventh number on the lines does no harm.
    expectBlock(1, {2, 3, 2, 2, 1, 0, 0, 0});
    EXPECT_DOUBLE_EQ(Xgrid[1][1], -77);
    EXPECT_FALSE(fileExists("control.nes"));
    EXPECT_EQ(BlockID, 1);
}

TEST_F(Koosurf, NestedMissingFileAddsNothing) {
    openCase(13, 30);
    addNestedFromKoosurf();
    EXPECT_EQ(NoBlocks, 0);
    EXPECT_TRUE(contains(log(), "Error opening koosurf.nes file\n\n")) << log();
}

TEST_F(Koosurf, NestedFailuresEndTheProcess) {
    struct Case {
        const char* content;
        int code;
        const char* message;
    };
    // The marker cases are, in order: i1 above i2, j1 above j2, a negative scale, a line cut
    // before the scale, and a reference point beyond the largest i of the file. In the two size
    // cases the required nj counts the last block: 6 + 1 + 2 = 9 and 6 + 4 + 2 = 12. They end with
    // code -5, where the koosurf readers use -4.
    const Case cases[] = {
        {"999998 4 3 2 3 1 1 0 0 1 0 5\n1 1 0 0 0 1\n", -9999999, "line 1: marker line not read whole"},
        {"1 1 0 0 0 1\n999999 3 4 3 2 1 1 0 0 1 0 5\n", -9999999, "line 2: marker line not read whole"},
        {"999998 3 4 2 3 1 1 0 0 -1 0 5\n1 1 0 0 0 1\n", -9999999, "marker line not read whole"},
        {"1 1 0 0 0 1\n999998 3 4 2 3 1 1 0 0\n", -9999999, "marker line not read whole"},
        {"999998 3 4 2 3 9 1 0 0 1 0 5\n1 1 0 0 0 1\n", -9999999,
         "Error in koosurf.nes: reference grid point (9,1) outside the nested block\n"},
        // Largest i 12 is above ni - 2.
        {"12 1 0 0 0 1\n", -5,
         "Error, increase G 1 values in control file and try again\n"
         "The two first integers on G 1 data set should be at least 14 9\n"},
        // jend 6 + 4 = 10 is not below nj - 1.
        {"1 4 0 0 0 1\n", -5, "The two first integers on G 1 data set should be at least 3 12\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                openCase(13, 11);
                lastBlockEndsAt(6);
                writeFile("koosurf.nes", c.content);
                addNestedFromKoosurf();
            },
            ExitedWithCode(exitStatus(c.code)), "")
            << c.content;
        EXPECT_TRUE(contains(log(), c.message)) << c.content << log();
    }
    // Not 129, which a shell reads as killed by signal 1.
    EXPECT_EQ(exitStatus(-9999999), OtherCodeExit);
}

TEST_F(Koosurf, TheFiveHundredthOutblockedAreaEndsTheProcess) {
    // The counter starts at its limit, so the one area of this file is already too many. The code
    // is a plain 1 here and needs no mapping by exitStatus.
    EXPECT_EXIT(
        {
            openCase(13, 30);
            G13Count = MaxG13;
            writeFile("koosurf.nes", "999998 3 4 2 3 1 1 0 0 1 0 5\n" + channelPoints(4, 3));
            addNestedFromKoosurf();
        },
        ExitedWithCode(1), "");
    EXPECT_TRUE(contains(log(), "Input error for outblocked areas (G 13 in control)\nData sets must not exceed 499\n"))
        << log();
}

// --- damaged files -----------------------------------------------------------

TEST_F(Koosurf, ADamagedGridPointEndsTheRunWithItsLine) {
    struct Case {
        const char* label;
        std::string content;
        void (*read)();
        const char* message;
    };
    const std::string whole = channelPoints(4, 3);  // 12 lines
    const Case cases[] = {
        {"cut in the middle of the last line", whole + "5 1 40.0 0.0", readKoosurf,
         "Error in koosurf, line 13: incomplete grid point\n"},
        {"a value that does not convert", "1 1 0 0 0 1\n1 2 0 x 0 1\n" + whole, readKoosurf,
         "Error in koosurf, line 2: incomplete grid point\n"},
        {"a value that is no finite number", whole + "\n\n2 2 nan 2 0 1\n", readKoosurf,
         "Error in koosurf, line 15: incomplete grid point\n"},
        {"cut, read as an added block", whole + "5 1 40.0", addBlockFromKoosurf,
         "Error in koosurf, line 13: incomplete grid point\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                openCase(13, 30);
                writeFile("koosurf", c.content);
                c.read();
            },
            ExitedWithCode(exitStatus(-1)), "")
            << c.label;
        EXPECT_TRUE(contains(log(), c.message)) << c.label << "\n" << log();
    }
}

TEST_F(Koosurf, AFileEndingAfterWholeRecordsOrAtTextReads) {
    openCase(13, 8);
    std::string points = channelPoints(4, 3);
    // A last record without a line end is still complete, because its six numbers are there; only
    // a record that lacks a number is refused.
    points.pop_back();  // no line end after the last record
    // In the second text the line starts with a word, which ends the reading. The numbers behind
    // the words are not taken as point (5, 5), so the block still ends at 4 and 3.
    for (const std::string& content : {points, channelPoints(4, 3) + "end of the grid 5 5 0 0 0 1\n"}) {
        NoBlocks = 0;
        writeFile("koosurf", content);
        readKoosurf();
        ASSERT_EQ(NoBlocks, 1);
        expectBlock(1, {2, 4, 2, 3, 0, 1, 0, 1});
        EXPECT_DOUBLE_EQ(Xgrid[4][3], 30.0);
    }
}

TEST_F(Koosurf, AMissingGridPointEndsTheRunUnlessOnlyOutblockedCellsUseIt) {
    // Builds a file of 6 by 5 points that leaves out the listed ones. The largest indexes stay 6
    // and 5 in the cases below, so a gap is found as a missing point and not as a smaller grid.
    auto without = [](std::initializer_list<std::pair<int, int>> missing) {
        std::string s;
        char line[128];
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 5; ++j) {
                bool skip = false;
                for (const auto& m : missing) skip = skip || (m.first == i && m.second == j);
                if (skip) continue;
                std::snprintf(line, sizeof line, "%d %d %d %d 0 1\n", i, j, 10 * (i - 1), 2 * (j - 1));
                s += line;
            }
        return s;
    };
    // Columns (2..3, 2..3) outblocked: the corner points (1..2, 1..2) only serve them.
    const std::string corner = "G 1 13 30 11 1\nG 13 1 2 3 2 3 2 11\n";
    writeFile("control", corner);
    readControl(corner);
    NoBlocks = 0;
    // Column (i, j) has its corners at grid lines i - 1 to i and j - 1 to j. Point (2, 2)
    // therefore serves the columns (2..3, 2..3), which are exactly the outblocked ones, and the
    // other three points serve a part of them.
    writeFile("koosurf", without({{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
    readKoosurf();
    EXPECT_TRUE(contains(log(), "Have read koosurf file: max i: 6, max j: 5\n\n")) << log();

    struct Case {
        const char* label;
        std::string control;
        std::string content;
        void (*read)();
        const char* message;
    };
    // In the third case (2, 2) is missing too, but the message names (3, 3), so the point that
    // only outblocked columns use was passed over. In the last case the message gives the index
    // from the file, (1, 5), and not the shifted place (1, 11).
    const Case cases[] = {
        {"inside the block", "G 1 13 30 11 1\n", without({{4, 3}}), readKoosurf,
         "Error in koosurf: grid point (4,3) is missing\n"},
        {"on the block's edge", "G 1 13 30 11 1\n", without({{6, 1}}), readKoosurf,
         "Error in koosurf: grid point (6,1) is missing\n"},
        // (3, 3) is also a corner of the column (4, 4), which has cells.
        {"beside an outblocked area", corner, without({{2, 2}, {3, 3}}), readKoosurf,
         "Error in koosurf: grid point (3,3) is missing\n"},
        {"read as an added block", "G 1 13 30 11 1\n", without({{1, 5}}), addBlockFromKoosurf,
         "Error in koosurf: grid point (1,5) is missing\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                readControl(c.control);
                lastBlockEndsAt(6);
                writeFile("koosurf", c.content);
                c.read();
            },
            ExitedWithCode(exitStatus(-1)), "")
            << c.label;
        EXPECT_TRUE(contains(log(), c.message)) << c.label << "\n" << log();
    }
}

TEST_F(Koosurf, TheGridFileTheProgramWritesReadsBack) {
    // Y generates the grid, H writes the grid files, koosurf.t among them.
    writeFile("control", "G 1 13 8 11 1\nW 1 50 1.0 1.0\nF 65 1000 2000 2000 10 10\nF 2 YH\n");
    writeFile("koosurf", channelPoints(11, 6));
    initial();
    ASSERT_TRUE(fileExists("koosurf.t")) << log();
    // The program's output becomes its input under the name that readKoosurf opens.
    writeFile("koosurf", readFile("koosurf.t"));
    // Wipes the coordinates that initial left in the arrays, so the values checked at the end can
    // only come from the file read back.
    for (int i = 1; i <= 11; ++i)
        for (int j = 1; j <= 6; ++j) Xgrid[i][j] = Ygrid[i][j] = -1;
    readKoosurf();
    EXPECT_EQ(BlockTable[1].iend, 11);
    EXPECT_EQ(BlockTable[1].jend, 6);
    for (int i = 1; i <= 11; ++i)
        for (int j = 1; j <= 6; ++j) {
            EXPECT_DOUBLE_EQ(Xgrid[i][j], 10.0 * (i - 1)) << i << " " << j;
            EXPECT_DOUBLE_EQ(Ygrid[i][j], 2.0 * (j - 1)) << i << " " << j;
        }
}

TEST_F(Koosurf, IndexesNearTheLargestIntGiveTheSizeErrorOnEveryPath) {
    struct Case {
        const char* label;
        const char* file;
        const char* content;
        void (*read)();
        int code;
        const char* message;
    };
    // The last block ends at grid line 6: added blocks start after it.
    const Case cases[] = {
        {"case grid, i", "koosurf", "1 1 0 0 0 1\n2147483647 1 0 0 0 1\n", readKoosurf, -4,
         "The two first integers on G 1 data set should be at least 2147483649 3\n"},
        {"case grid, j", "koosurf", "1 2147483647 0 0 0 1\n", readKoosurf, -4,
         "The two first integers on G 1 data set should be at least 3 2147483649\n"},
        {"added block", "koosurf", "1 1 0 0 0 1\n1 2147483647 0 0 0 1\n", addBlockFromKoosurf, -4,
         "The two first integers on G 1 data set should be at least 3 2147483655\n"},
        {"nested block", "koosurf.nes", "1 1 0 0 0 1\n1 2147483647 0 0 0 1\n", addNestedFromKoosurf, -5,
         "The two first integers on G 1 data set should be at least 3 2147483655\n"},
        {"nested block, marker region", "koosurf.nes", "999998 2 3 2 2147483647 1 1 0 0 1 0 5\n1 1 0 0 0 1\n",
         addNestedFromKoosurf, -9999999,
         "Error in koosurf.nes: outblocked region 2 3 2 2147483647 outside the grid\n"},
    };
    for (const Case& c : cases) {
        // If the reader returns instead of ending the run, the child exits with 3, or with 4 when
        // the marked value was changed. The test then fails, and the status tells the two apart.
        EXPECT_EXIT(
            {
                openCase(13, 30);
                lastBlockEndsAt(6);
                Xgrid[1][7] = 123;  // a write through a wrapped index would land somewhere in the arrays
                writeFile(c.file, c.content);
                c.read();
                std::exit(Xgrid[1][7] == 123 ? 3 : 4);
            },
            ExitedWithCode(exitStatus(c.code)), "")
            << c.label;
        EXPECT_TRUE(contains(log(), c.message)) << c.label << "\n" << log();
    }
}

// A value of a grid point as typed: a decimal comma (a spreadsheet of a
// comma-decimal locale), a slash, a sign or a letter inside or right after a
// number refuses the file with its name, the line and its text, wherever the
// value stands (the indexes too); read as the number before it, the point had
// another level, or every point after it was lost. Whole numbers in any of
// their forms read as typed, with Windows line ends too.
TEST_F(Koosurf, AValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    // Line 5 is the point (2, 2); '@' stands for the value under test.
    const struct {
        const char* line;
        // False for the line whose '@' stands in an index; true where it stands in a coordinate or
        // a level.
        bool real;
    } lines[] = {{"2 2 10 2 0 @", true}, {"2 2 10 2 @ 1", true}, {"2 2 @ 2 0 1", true}, {"2 @ 10 2 0 1", false}};
    auto file = [](const std::string& line5) {
        std::string s = channelPoints(4, 3);
        const std::size_t at = s.find("2 2 ");
        return s.replace(at, s.find('\n', at) - at, line5);
    };
    for (const auto& line : lines)
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            const std::string typed = typedInto(line.line, v.typed);
            SCOPED_TRACE(typed);
            EXPECT_EXIT(
                {
                    openCase(13, 8);
                    writeFile("koosurf", file(typed));
                    readKoosurf();
                },
                ExitedWithCode(exitStatus(-1)), "");
            const std::string last = lastLineOf(log());
            // rfind with position 0 matches only at the start, so the last line of the log has to
            // begin with the refusal; anything logged after it would make this fail.
            EXPECT_EQ(last.rfind(refusalLine("koosurf", 5, typed, v), 0), 0u) << log();
            // The reason given in v.says is expected for the real values only; for an index the
            // start of the line is checked and no more.
            if (line.real) {
                EXPECT_TRUE(contains(last, v.says)) << last;
            }
        }
    // A value left empty, a blank inside a number, the file cut in the line.
    for (const auto& line : lines)
        for (const LineDamage& d : lineDamages()) {
            // The '@' is still in the text handed over here. The result carries both the whole
            // file and the damaged line, and the message is compared with that line.
            const DamagedText damaged = damagedAt(file(line.line), d);
            SCOPED_TRACE(damaged.line + ", " + d.name);
            EXPECT_EXIT(
                {
                    openCase(13, 8);
                    writeFile("koosurf", damaged.content);
                    readKoosurf();
                },
                ExitedWithCode(exitStatus(-1)), "");
            EXPECT_TRUE(refusesLine(log(), "koosurf", 5, damaged.line, d.says)) << log();
        }
    for (const WholeNumber& v : numbersReadAsTyped())
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(v.typed);
            // These reads succeed and run in the test's own process, so blocks and log text would
            // pile up from one value to the next without a reset. openCase has to follow it to set
            // up the grid again.
            resetCaseState();
            openCase(13, 8);
            std::string text = file(typedInto("2 2 10 2 0 @", v.typed));
            // Puts a carriage return before each line end. After the insert the line end sits at
            // at + 1, so the search goes on from at + 2; starting any earlier would find the same
            // one again without end.
            if (crlf)
                for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
                    text.insert(at, "\r");
            writeFile("koosurf", text);
            readKoosurf();
            EXPECT_DOUBLE_EQ(zval[2][2][nk], v.value);
            EXPECT_DOUBLE_EQ(Xgrid[4][3], 30.0);  // the points after it are read
            // Leaves out the first letter so that both "Error" and "error" are found.
            EXPECT_FALSE(contains(log(), "rror")) << log();
        }
}
