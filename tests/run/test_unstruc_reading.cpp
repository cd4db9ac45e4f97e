// Reading a saved grid: the round trip of every field the grid file saves,
// the straight channel generated anew from a type 4 file, the results and
// exits of damaged files, the column rows of the older layouts, the lowest
// bed, the discharge-group checks, the smoothing of uncovered grid points and
// the monitoring points.
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/input/grid_point_files.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/unstruc_file.h"
#include "core/run/unstruc_reading.h"
#include "results/grid_file_case.h"
#include "run/channel_unstruc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using ::testing::ExitedWithCode;

namespace {

// The fields a grid file carries (the snapshot also holds the flow, the
// level fields and the bed layers, which only the complete-state file saves).
SavedState gridFields(const SavedState& all) {
    static const char* const dropped[] = {"stimet", "flow field", "Cconc", "Surfaces", "BSedDistrib", "BlayerTop",
                                          "sidebedcell"};
    SavedState kept;
    for (const auto& [name, values] : all) {
        bool drop = false;
        for (const char* d : dropped) drop = drop || contains(name, d);
        if (!drop) kept[name] = values;
    }
    return kept;
}

class UnstrucReading : public CaseFolderTest {
protected:
    void channel(const std::string& extra = "") { readControl(channelControl(extra)); }
    void writeChannel(const ChannelFile& file) { writeFile("unstruc", file.text()); }

    // A box grid written by the grid-file writer with header type `type`.
    std::vector<std::string> writtenBox(const BoxGridShape& spec, int type) {
        resetCaseState();
        buildSavedCase(spec);
        Fint(297) = type;
        EXPECT_EQ(writeUnstruc(), 0);
        return splitLines(readFile("unstruc"));
    }
};

// --- round trips -------------------------------------------------------------

TEST_F(UnstrucReading, EverySavedFieldComesBack) {
    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        writtenBox(twoBlockSpec(), type);
        const SavedState saved = gridFields(takeSavedState());
        spoilSavedState();
        logTruncate();
        EXPECT_EQ(ReadUnstructure(), 0);
        expectSameState(saved, gridFields(takeSavedState()));
        EXPECT_EQ(UnstrucType, type);
        EXPECT_EQ(NoBedCells, 10);
        EXPECT_EQ(MaxNested, 1);
        EXPECT_EQ(BlockTable[1].active, 1);
        EXPECT_FALSE(contains(log(), "Error")) << log();
    }
}

// Case M5: a hand-written type 4 file; the grid is generated from the block
// and its grid points.
TEST_F(UnstrucReading, StraightChannelIsGeneratedFromItsGridPoints) {
    channel();
    writeChannel(ChannelFile());
    ASSERT_EQ(ReadUnstructure(), 0);
    EXPECT_EQ(UnstrucType, 4);
    EXPECT_EQ(NoCells, 450);
    EXPECT_EQ(NoBedCells, 50);
    for (int i = 2; i <= 11; ++i)
        for (int j = 2; j <= 6; ++j) {
            int cells = 1;
            for (int c = static_cast<int>(zval[i][j][0]); Ccellt[c] > 0; c = Ccellt[c]) ++cells;
            ASSERT_EQ(cells, 9) << i << " " << j;
        }
    EXPECT_DOUBLE_EQ(Xgrid[11][6], 100.0);
    EXPECT_DOUBLE_EQ(Ygrid[11][6], 10.0);
    // No koomin, koomink, F 41, F 42 or F 375: 10 m below the bed everywhere.
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) ASSERT_DOUBLE_EQ(Surfaces[3][i][j], zval[i][j][1] - 10.0) << i << " " << j;
    EXPECT_TRUE(contains(StatusText.get(), "have not used bedrough file")) << StatusText.get();
}

// The bed angles of a grid generated while it is read go to its bed cells.
TEST_F(UnstrucReading, BedAnglesFollowTheGeneratedGrid) {
    channel("F 274 1\n");
    writeChannel(ChannelFile());
    writeFile("bedangle", "5 4 45 45 0.3 45\n");
    ASSERT_EQ(ReadUnstructure(), 0);
    const int b = pointbed[5][4];
    ASSERT_GE(b, 1);
    EXPECT_EQ(Cbedcell[static_cast<int>(zval[5][4][0])], b);
    EXPECT_NEAR(Bangle1[b], 1.0000463, 1e-7);
    EXPECT_NEAR(Bangle4[b], 0.9999537, 1e-7);
    EXPECT_EQ(Bangle1[pointbed[2][2]], Freal(109, 1));
    EXPECT_EQ(Fint(274), 2);
}

// --- results ------------------------------------------------------------------

TEST_F(UnstrucReading, ResultsNameWhatStoppedTheReading) {
    struct Case {
        const char* name;
        std::function<void(ChannelFile&)> edit;
        std::function<void()> before;
        int result;
        std::vector<std::string> messages;
        const char* status;
    };
    auto none = [] {};
    const Case cases[] = {
        {"no file", [](ChannelFile&) {}, [] { std::remove("unstruc"); }, 1,
         {"Error: can not open 'unstruc' file\n"}, "have not read 'unstruc' file: there is no file 'unstruc' in the case folder"},
        // The second block line is damaged: the reading stops before it.
        {"iend = ni", [](ChannelFile& f) {
             f.header = "4 0 0 2 0 0 0 0\n";
             f.blocks = "2 13 2 6 0 1 11 1 0 1 0 0 0 0 0 0 0 0.000000 0.000000\nx\n";
         }, none, -55, {}, nullptr},
        {"jend = nj", [](ChannelFile& f) { f.blocks = "2 11 2 8 0 1 11 1 0 1 0 0 0 0 0 0 0 0.0 0.0\n"; }, none, -54, {},
         nullptr},
        {"koomin point off the grid", [](ChannelFile&) {},
         [this] { writeFile("koomin", "3 3 20.0 4.0 -2.0\n3 4 20.0 6.5 -2.0\n"); }, -58,
         {"Error in koomin file for point (3,4)\n", "X-values: grid: 20.000000, koomin: 20.000000\n",
          "Y-values: grid: 6.000000, koomin: 6.500000\n"},
         nullptr},
        {"koomink point off the grid", [](ChannelFile&) {},
         [this] { writeFile("koomink", "5 2 40.01 2.0 -2.0 0\n"); }, -58,
         {"Error in koomink file for point (5,2)\n", "X-values: grid: 40.000000, koomin: 40.010000\n"}, nullptr},
        {"arrays cannot be had", [](ChannelFile&) {}, [] { injectUnstructuredFailure("Cxvel"); }, -1,
         {"Error in allocation of arrays. The array size is probably\n",
          "larger than what is available of memory on your computer\n\n"},
         " Error in array allocation       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        channel();
        ChannelFile file;
        c.edit(file);
        writeChannel(file);
        c.before();
        logTruncate();
        StatusText.set("before");
        EXPECT_EQ(ReadUnstructure(), c.result);
        injectUnstructuredFailure(nullptr);
        for (const std::string& m : c.messages) EXPECT_TRUE(contains(log(), oneLineEnd(m))) << log();
        if (c.status) {
            EXPECT_EQ(StatusText.get(), c.status);
        }
        std::remove("koomin");
        std::remove("koomink");
    }
}

// --- damaged files ------------------------------------------------------------

TEST_F(UnstrucReading, DamagedFilesEndTheRunWithTheirLine) {
    struct Case {
        const char* name;
        std::function<void(ChannelFile&)> edit;
        std::string extraControl;
        int code;
        std::vector<std::string> messages;
    };
    const std::string tooSmall = "Error reading the 'unstruc' file: the allocated arrays are smaller than the \n"
                                 "data in the file. Increase the values on the F 65 data set in the control\n"
                                 "file and try again\n\n";
    auto header = [](const char* h) { return [h](ChannelFile& f) { f.header = h; }; };
    const Case cases[] = {
        {"G 25 above the blocks", [](ChannelFile&) {}, "G 25 2 1 1\n", 1,
         {"Error on first integer on G 25 data set in control file\n"}},
        {"type 2 of another grid size", header("2 0 0 1 0 0 0 0 12 8\n"), "", EndedEarlyExit,
         {"Error: The two first integers on the G 1 data set in the control file\n",
          "must be the same as when the unstruc file was created (G 1 12 8 ..).\n"}},
        {"more cells than F 65", header("4 2001 0 1 0 0 0 0\n"), "", EndedEarlyExit, {tooSmall}},
        {"connecting faces beyond their room", header("4 0 0 1 0 10 0 0\n"), "", EndedEarlyExit, {tooSmall}},
        {"more blocks than the table", header("4 0 0 100 0 0 0 0\n"), "", EndedEarlyExit,
         {"Error reading the unstruc file at line 1: number of blocks 100 is not between 0 and 99\n"}},
        {"more block connections than their room", header("4 0 0 1 201 0 0 0\n"), "", EndedEarlyExit,
         {"number of block connections 201 is not between 0 and 200\n"}},
        {"a negative count", header("4 0 0 1 0 0 -2 0\n"), "", EndedEarlyExit,
         {"number of interface faces -2 is not between 0 and"}},
        {"a block from grid line 1", [](ChannelFile& f) { f.blocks = "1 11 2 6 0 1 11 1 0 1 0 0 0 0 0 0 0 0 0\n"; },
         "", EndedEarlyExit, {"Error reading the unstruc file at line 2: block first i 1 is not between 2 and 14\n"}},
        {"a block range beyond the cells", [](ChannelFile& f) { f.blocks = "2 11 2 6 0 1 11 1 0 1 1 5 0 0 0 0 0 0 0\n"; },
         "", EndedEarlyExit, {"block last cell 5 is not between 0 and 0\n"}},
        {"a group face beyond the faces", [](ChannelFile& f) { f.setGroup(2, "1 0 0 1 151 1 0 0.0 0.0\n7"); }, "", EndedEarlyExit,
         {"Error reading the unstruc file at line 6: group face 7 is not between 0 and 0\n"}},
        {"more group faces than a group holds", [](ChannelFile& f) { f.setGroup(1, "1 0 0 1 151 1000001 0 0 0\n"); },
         "", EndedEarlyExit, {"number of group faces 1000001 is not between 0 and 1000000\n"}},
        {"more side points than a group holds", [](ChannelFile& f) { f.setGroup(1, "1 0 0 1 151 0 5001 0 0\n"); }, "",
         EndedEarlyExit, {"number of group side points 5001 is not between 0 and 5000\n"}},
        {"more load cells than a record holds", [](ChannelFile& f) { f.loads = "0 1001 0.0\n" + f.loads; }, "", EndedEarlyExit,
         {"number of load cells 1001 is not between 0 and 1000\n"}},
        {"a column line beyond the cells", [](ChannelFile& f) { f.columns.replace(0, 1, "3"); }, "", EndedEarlyExit,
         {"Error reading the unstruc file at line 31: lowest cell 3 is not between 0 and 0\n"}},
        {"a value that does not convert", [](ChannelFile& f) { f.loads.replace(0, 1, "x"); }, "", EndedEarlyExit,
         {"Error reading the unstruc file at line 21\n"}},
        {"a file that ends early", [](ChannelFile& f) { f.columns = f.columns.substr(0, 200); }, "", EndedEarlyExit,
         {"Error reading the unstruc file at line "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        channel(c.extraControl);
        ChannelFile file;
        c.edit(file);
        writeChannel(file);
        std::remove("ravavu");
        EXPECT_EXIT(ReadUnstructure(), ExitedWithCode(exitStatus(c.code)), "") << c.name;
        const std::string text = log();
        for (const std::string& m : c.messages) EXPECT_TRUE(contains(text, oneLineEnd(m))) << c.name << "\n" << text;
    }
}

// A value typed with a decimal comma, a slash, a sign or a letter inside or
// right after its digits ends the run as a damaged file does, naming the line
// and its text; whole numbers in any form read as typed, also from a file
// with Windows line ends.
TEST_F(UnstrucReading, AValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    struct Place {
        const char* name;
        std::function<void(ChannelFile&, const std::string&)> put;
        bool real;
    };
    const Place places[] = {
        {"the block count", [](ChannelFile& f, const std::string& v) { f.header = "4 0 0 " + v + " 0 0 0 0\n"; }, false},
        {"a block's water level",
         [](ChannelFile& f, const std::string& v) { f.blocks = "2 11 2 6 0 1 11 1 0 1 0 0 0 0 0 0 0 0.000000 " + v + "\n"; },
         true},
        {"a load value", [](ChannelFile& f, const std::string& v) { f.loads.replace(f.loads.find('\n') - 8, 8, v); }, true},
        {"the last value of the file",
         [](ChannelFile& f, const std::string& v) {
             f.columns.erase(f.columns.find_last_of(' ') + 1);
             f.columns += v;
         },
         true},
    };
    std::vector<NotWhollyANumber> typed = notWhollyNumbers();
    for (const Place& place : places) {
        for (const NotWhollyANumber& v : typed) {
            // The writer leaves a value that is not finite as "nan" or "inf",
            // and the file reads back as written.
            if (v.notFinite) continue;
            SCOPED_TRACE(std::string(place.name) + ": " + v.typed);
            resetCaseState();
            channel();
            ChannelFile file;
            place.put(file, v.typed);
            const std::string text = file.text();
            const std::size_t at = text.find(v.typed);
            const std::size_t lineStart = text.rfind('\n', at) + 1;
            const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
            const std::string lineText = text.substr(lineStart, text.find('\n', at) - lineStart);
            writeFile("unstruc", text);
            EXPECT_EXIT(ReadUnstructure(), ExitedWithCode(exitStatus(EndedEarlyExit)), "");
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine("unstruc", line, lineText, v), 0), 0u) << last;
            if (place.real) {
                EXPECT_TRUE(contains(last, v.says)) << last;
            }
        }
    }
    for (const WholeNumber& v : wholeNumbers()) {
        SCOPED_TRACE(v.typed);
        resetCaseState();
        channel();
        ChannelFile file;
        places[1].put(file, v.typed);
        std::string text = file.text();
        for (std::size_t k = 0; (k = text.find('\n', k)) != std::string::npos; k += 2) text.replace(k, 1, "\r\n");
        writeFile("unstruc", text);
        ASSERT_EQ(ReadUnstructure(), 0) << log();
        EXPECT_EQ(BlockTable[1].waterlevel, v.value);
        EXPECT_EQ(NoBedCells, 50);
    }
}

TEST_F(UnstrucReading, GridPointFilesOutsideTheGridEndTheRun) {
    struct Case {
        const char* file;
        const char* text;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"koomin", "3 3 20.0 4.0 -2.0\n14 3 130.0 4.0 -2.0\n",
         {"Error reading koomin file.\n", "One of the indexes (14,3) in the koomin file is larger\n",
          "than the G 1 data set values in the control file\n\n"}},
        {"koomin", "3 3 20.0 4.0 -2.0\n3 -1 20.0 4.0 -2.0\n",
         {"Error in koomin, line 2: grid point index (3,-1) outside the grid\n"}},
        {"koomink", "15 3 20.0 4.0 -2.0 0\n", {"Error in koomink, line 1: grid point index (15,3) outside the grid\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        resetCaseState();
        channel();
        writeChannel(ChannelFile());
        std::remove("koomin");
        std::remove("koomink");
        writeFile(c.file, c.text);
        std::remove("ravavu");
        EXPECT_EXIT(ReadUnstructure(), ExitedWithCode(exitStatus(-1)), "");
        for (const std::string& m : c.messages) EXPECT_TRUE(contains(log(), oneLineEnd(m))) << log();
    }
}

// --- older layouts ---------------------------------------------------------------

// A first number above 10 is the point count of the oldest layout: no type,
// no grid size, group lines without side points.
TEST_F(UnstrucReading, OldestLayoutStartsWithThePointCount) {
    channel();
    std::string text = "25 0 0 1 0 0 0\n";
    for (int p = 1; p <= 25; ++p) text += std::to_string(p) + ".5 " + std::to_string(-p) + ".25 1.0\n";
    text += "2 11 2 6 0 1 11 1 0 1 0 0 0 0 0 0 0 0.0 0.0\n";
    for (int g = 1; g <= 9; ++g) text += g == 3 ? "1 0 0 1 11 0 2000.0 0.0\n\n" : "1 0 0 1 151 0 0.0 0.0\n\n";
    for (int r = 0; r < 10; ++r) text += "0 0 0.0\n";
    writeFile("unstruc", text);  // the column rows end with the file: no columns
    DischargeGroups[3].nosides = 0;
    ASSERT_EQ(ReadUnstructure(), 0);
    EXPECT_EQ(UnstrucType, 0);
    EXPECT_EQ(NoPoints, 25);
    EXPECT_DOUBLE_EQ(Px[25], 25.5);
    EXPECT_DOUBLE_EQ(Py[25], -25.25);
    EXPECT_DOUBLE_EQ(DischargeGroups[3].discharge, 2000.0);
    EXPECT_EQ(DischargeGroups[3].lastlevel, 11);
    EXPECT_TRUE(contains(log(), "Warning, low value on TO integer in dialog box for discharge group 3\n"
                                "Advice: if you are not sure what you are doing: increase number to at least 13,\n"
                                "Regenerate the discharge groups and make a new unstruc file\n\n"))
        << log();
    for (int i = 1; i <= ni + 1; ++i)
        for (int j = 1; j <= nj + 1; ++j) ASSERT_EQ(zval[i][j][0], 0.0);
}

// Type 2 rows: a row that ends after three numbers gives the rest of its
// columns no cells; the end of the file gives the later rows none.
TEST_F(UnstrucReading, ColumnRowsEndAtALineEndAndAtTheEndOfTheFile) {
    BoxGridShape spec;
    spec.nx1 = 4;
    spec.ny = 4;
    std::vector<std::string> lines = writtenBox(spec, 2);
    // Rows i = 1 .. ni + 1 close the file (no interface entries).
    const std::size_t first = lines.size() - (ni + 1);
    const double low32 = zval[3][2][0], low33 = zval[3][3][0], low45 = zval[4][5][0];
    ASSERT_GT(zval[3][5][0], 0.0);
    lines[first + 2] = " 0 " + std::to_string(int(low32)) + " " + std::to_string(int(low33)) + "\n";
    lines.resize(first + 4);  // rows 1 .. 4 only
    writeFile("unstruc", joinLines(lines));
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) zval[i][j][0] = 99;
    ASSERT_EQ(ReadUnstructure(), 0);
    EXPECT_EQ(zval[3][2][0], low32);
    EXPECT_EQ(zval[3][3][0], low33);
    EXPECT_EQ(zval[3][4][0], 0.0);
    EXPECT_EQ(zval[3][5][0], 0.0);
    EXPECT_EQ(zval[4][5][0], low45);  // the next row is whole again
    for (int i = 5; i <= ni + 1; ++i)
        for (int j = 1; j <= nj + 1; ++j) ASSERT_EQ(zval[i][j][0], 0.0) << i << " " << j;
}

// A cell chain that loops is a damaged grid, found right after the cells
// (the walks of the flow down or up the column would never end).
TEST_F(UnstrucReading, ColumnChainInALoopEndsTheRun) {
    std::vector<std::string> lines = writtenBox(BoxGridShape(), 2);
    Ccellt[2] = 1;  // cell 1 over cell 2 over cell 1 ...
    std::vector<std::string> cells;
    const int firstCell = 1 + NoPoints;
    char line[400];
    std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d \n", Cpoint1[2],
                  Cpoint2[2], Cpoint3[2], Cpoint4[2], Cpoint5[2], Cpoint6[2], Cpoint7[2], Cpoint8[2], Csurfs[2],
                  Csurfe[2], Csurfn[2], Csurfw[2], Csurfb[2], Csurft[2], Ccells[2], Ccelle[2], Ccelln[2], Ccellw[2],
                  Ccellb[2], 1);
    lines[firstCell + 1] = line;
    writeFile("unstruc", joinLines(lines));
    std::remove("ravavu");
    EXPECT_EXIT(ReadUnstructure(), ExitedWithCode(EndedEarlyExit), "");
    EXPECT_TRUE(endsWith(log(), "Error reading the unstruc file: the cells above cell 1 form a loop\n")) << log();
}

// --- after the file ------------------------------------------------------------

TEST_F(UnstrucReading, GroupLevelsAndControlOverrides) {
    struct Case {
        const char* name;
        std::string line, control;
        int lastlevel;
        bool warning;
    };
    const Case cases[] = {
        {"last level nk with a discharge", "1 0 0 1 11 0 0 2000.0 0.0\n", "", 11, true},
        {"last level below nk raised by F 276", "1 0 0 1 10 0 0 2000.0 0.0\n", "", 11, false},
        {"last level below nk kept without F 276", "1 0 0 1 10 0 0 2000.0 0.0\n", "F 276 0\n", 10, true},
        {"no discharge", "1 0 0 1 11 0 0 0.0 0.0\n", "", 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        channel(c.control);
        ChannelFile file;
        file.setGroup(3, c.line);
        writeChannel(file);
        logTruncate();
        ASSERT_EQ(ReadUnstructure(), 0);
        EXPECT_EQ(DischargeGroups[3].lastlevel, c.lastlevel);
        const std::string warning = "Warning, low value on TO integer in dialog box for discharge group 3\n"
                                    "Advice: if you are not sure what you are doing: increase number to at least 13 \n";
        EXPECT_EQ(contains(log(), warning), c.warning) << log();
    }

    resetCaseState();
    channel("F 237 2 1.5\nF 263 2 1\nF 340 3\n");
    ChannelFile file;
    file.setGroup(3, "0 1 0 1 151 0 0 2000.0 0.0\n");
    writeChannel(file);
    logTruncate();
    ASSERT_EQ(ReadUnstructure(), 0);
    EXPECT_DOUBLE_EQ(DischargeGroups[2].discharge, 1500.0);
    EXPECT_EQ(DischargeGroups[2].zerogradient, 1);
    EXPECT_EQ(DischargeGroups[3].inflow, 1);
    EXPECT_TRUE(contains(log(), "In ReadUnstructure:\nGroup 2, surfaces 0, xyno 0, discharge 1500.000000 l/s "
                                "zero gradient boundary condition\n"))
        << log();
    EXPECT_TRUE(contains(log(), "In ReadUnstructure:\nGroup 3, surfaces 0, xyno 0, discharge 2000.000000 l/s "
                                "zero gradient boundary condition\n"))
        << log();
}

TEST_F(UnstrucReading, LowestBedFromTheControlFileWithoutGridPointFiles) {
    struct Case {
        const char* name;
        std::string control;
        std::function<double(int i, int j)> expected;  // the lowest bed; the bed is 0
    };
    const double s = std::sqrt(2.0) * 10.0;  // x(1, 4) - x(2, 3) along the diagonal
    const Case cases[] = {
        {"F 41", "F 41 2.5\n", [](int, int) { return -2.5; }},
        {"F 42", "F 42 -3.25\n", [](int, int) { return -3.25; }},
        {"F 41 then F 42", "F 41 2.5\nF 42 -3.25\n", [](int, int) { return -3.25; }},
        {"F 375", "F 375 2.0\n",
         [s](int, int j) {
             const int m = std::min(j - 1, 5 - (j - 1));
             return -std::min(2.0, 0.2 * s * m);
         }},
        // d = min(water - bed - 0.75, F 41) = min(0.25, 2.5)
        {"F 450", "F 41 2.5\nF 450 1 0.75\n", [](int, int) { return -0.25; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        channel(c.control);
        writeChannel(ChannelFile());
        ASSERT_EQ(ReadUnstructure(), 0);
        for (int i = 1; i <= 11; ++i)
            for (int j = 1; j <= 6; ++j) ASSERT_NEAR(Surfaces[3][i][j], c.expected(i, j), 1e-9) << i << " " << j;
    }
}

TEST_F(UnstrucReading, LowestBedAboveTheBedIsLoweredUnlessF249) {
    for (int f249 : {0, 1}) {
        SCOPED_TRACE(f249);
        resetCaseState();
        channel("F 249 " + std::to_string(f249) + "\n");
        writeChannel(ChannelFile());
        writeFile("koomin", "3 3 20.0 4.0 0.5\n4 3 30.0 4.0 -1.5\n");
        logTruncate();
        ASSERT_EQ(ReadUnstructure(), 0);
        EXPECT_DOUBLE_EQ(Surfaces[3][3][3], f249 == 0 ? 0.0 : 0.5);
        EXPECT_DOUBLE_EQ(Surfaces[3][4][3], -1.5);
        EXPECT_TRUE(contains(log(), "Warning, koomin levels above koordina levels at grid line intersection (3,3).\n"));
        EXPECT_EQ(contains(log(), "Lowering koomin level from 0.500000 m. to 0.000000 m. at this point.\n"), f249 == 0);
    }
}

TEST_F(UnstrucReading, KoordinaLinesSetTheirGridPoints) {
    channel();
    writeChannel(ChannelFile());
    writeFile("koordina", "3 3 21.0 4.5 -0.5 2.0\n-1 3 0.0 0.0 0.0 0.0\n14 3 0.0 0.0 0.0 0.0\n4 4 30.5 6.0 -0.25 1.5\n");
    logTruncate();
    ASSERT_EQ(ReadUnstructure(), 0);
    EXPECT_DOUBLE_EQ(Xgrid[3][3], 21.0);
    EXPECT_DOUBLE_EQ(Ygrid[3][3], 4.5);
    EXPECT_DOUBLE_EQ(zval[3][3][1], -0.5);
    EXPECT_DOUBLE_EQ(Surfaces[0][3][3], -0.5);
    EXPECT_DOUBLE_EQ(Xgrid[4][4], 30.5);
    EXPECT_DOUBLE_EQ(Xgrid[14][3], 0.0);  // skipped: beyond ni + 1 is no grid point
    EXPECT_TRUE(contains(log(), "Warning: if you start a computation with a new water level given in the koordina "
                                "file,\n"));
}

// A value typed with a decimal comma ("0,950000", as a spreadsheet of a
// comma-decimal locale exports it), or with a slash, a sign or a letter after
// its digits, was read as the number before it, or ended the file there with
// no word: the points after it kept the grid file's values. Each grid point
// file refuses such a value with its name, line and text (exit 21), in every
// form of its lines (CRLF, a byte-order mark, the value last in the file
// without a line end); whole numbers in any of their forms read as typed.
TEST_F(UnstrucReading, GridPointFileValuesAreWholeNumbersOrRefusedWithTheirLine) {
    struct Form {
        const char* file;
        const char* content;  // '@' stands for the value under test, on line `line`
        int line;
        const char* lineText;
        double* (*read)();  // where the value lands
    };
    const Form forms[] = {
        {"koordina", "3 3 21.0 4.5 -0.5 2.0\n4 4 30.5 6.0 -0.25 @\n", 2, "4 4 30.5 6.0 -0.25 @",
         [] { return &zval[4][4][nk]; }},
        {"koordina", "3 3 21.0 4.5 -0.5 2.0\n4 4 30.5 6.0 @ 1.5", 2, "4 4 30.5 6.0 @ 1.5",
         [] { return &zval[4][4][1]; }},
        {"koomin", "3 3 20.0 4.0 -2.0\r\n4 3 30.0 4.0 @\r\n5 3 40.0 4.0 -1.0\r\n", 2, "4 3 30.0 4.0 @",
         [] { return &Surfaces[3][4][3]; }},
        {"koomink", "\xEF\xBB\xBF" "3 3 20.0 4.0 -2.0 0\n\n4 3 30.0 4.0 @ 0\n", 3, "4 3 30.0 4.0 @ 0",
         [] { return &Surfaces[3][4][3]; }},
        {"koomink", "3 3 20.0 4.0 -2.0 0\n4 3 30.0 4.0 -1.0 @", 2, "4 3 30.0 4.0 -1.0 @", nullptr},
    };
    auto prepareFile = [this](const Form& f, const std::string& content) {
        resetCaseState();
        channel("F 249 1\n");  // a lowest bed above the bed is kept as typed
        writeChannel(ChannelFile());
        for (const char* name : {"koordina", "koomin", "koomink"}) std::remove(name);
        writeFile(f.file, content);
        std::remove("ravavu");
    };
    auto prepare = [&](const Form& f, const std::string& value) { prepareFile(f, typedInto(f.content, value)); };
    for (const Form& f : forms)
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            const std::string line = typedInto(f.lineText, v.typed);
            SCOPED_TRACE(std::string(f.file) + ": " + line);
            prepare(f, v.typed);
            EXPECT_EXIT(ReadUnstructure(), ExitedWithCode(exitStatus(-1)), "");
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine(f.file, f.line, line, v), 0), 0u) << log();
            EXPECT_TRUE(contains(last, v.says)) << last;
        }
    // A value left empty, a blank inside a number, the file cut in the line:
    // read on, the points after it were dropped, or took the value of the
    // next line.
    for (const Form& f : forms)
        for (const LineDamage& d : lineDamages()) {
            const DamagedText damaged = damagedAt(f.content, d);
            SCOPED_TRACE(std::string(f.file) + ", " + d.name);
            prepareFile(f, damaged.content);
            EXPECT_EXIT(ReadUnstructure(), ExitedWithCode(exitStatus(-1)), "");
            EXPECT_TRUE(refusesLine(log(), f.file, f.line, damaged.line, d.says)) << log();
        }
    for (const Form& f : forms)
        for (const WholeNumber& v : numbersReadAsTyped()) {
            SCOPED_TRACE(std::string(f.file) + ": " + v.typed);
            prepare(f, v.typed);
            ASSERT_EQ(ReadUnstructure(), 0) << log();
            if (f.read) {
                EXPECT_DOUBLE_EQ(*f.read(), v.value);
            }
            // The line before it, the first of the file after a byte-order mark too.
            if (f.file[2] == 'o' && f.file[3] == 'm') {
                EXPECT_DOUBLE_EQ(Surfaces[3][3][3], -2.0);
            } else {
                EXPECT_DOUBLE_EQ(Xgrid[3][3], 21.0);
            }
        }
}

// Grid points that no cell covers are smoothed only when there is reason to:
// G 13 regions or more than one block.
TEST_F(UnstrucReading, UncoveredGridPointsAreSmoothedWithG13OrSeveralBlocks) {
    struct Case {
        const char* name;
        int blocks;
        std::string g13;
        bool smoothed;
    };
    const Case cases[] = {
        {"one block", 1, "", false},
        {"one block, a G 13 region", 1, "G 13 1 5 5 2 2 2 2\n", true},
        {"two blocks", 2, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxGridShape spec;
        spec.nx1 = 4;
        spec.nx2 = c.blocks == 2 ? 2 : 0;
        spec.ny = 4;
        std::vector<std::string> lines = writtenBox(spec, 2);
        if (!c.g13.empty()) feedDataSets(c.g13);
        // Columns (3..4, 3..4) without cells: grid point (3, 3) is covered by none.
        const std::size_t first = lines.size() - (ni + 1) - 5 * NoInterfaceFaces;
        for (int i = 3; i <= 4; ++i) {
            std::string row;
            for (int j = 1; j <= nj + 1; ++j)
                row += " " + std::to_string(j == 3 || j == 4 ? 0 : static_cast<int>(zval[i][j][0]));
            lines[first + i - 1] = row + "\n";
        }
        writeFile("unstruc", joinLines(lines));
        const double x = Xgrid[3][3], y = Ygrid[3][3];
        Xgrid[3][3] = Ygrid[3][3] = 50.0;
        ASSERT_EQ(ReadUnstructure(), 0);
        if (c.smoothed) {
            EXPECT_DOUBLE_EQ(Xgrid[3][3], x);
            EXPECT_DOUBLE_EQ(Ygrid[3][3], y);
        } else {
            EXPECT_EQ(Xgrid[3][3], 50.0);
        }
    }
}

TEST_F(UnstrucReading, MonitoringPointsMoveToTheirColumns) {
    channel();
    writeChannel(ChannelFile());
    NoTimeoPeriods = 1;
    TimeoRecord& r = TimeoRecords[0];
    r.count = 4;
    r.letter[0] = 'u';
    r.number[0] = 0;  // set below: the third cell of column (4, 3)
    r.letter[1] = 'u';
    r.number[1] = 5000;  // beyond the cells
    r.letter[2] = 'h';
    r.number[2] = 3;
    r.i[2] = 3;
    r.j[2] = 5;
    r.letter[3] = 'k';
    r.number[3] = 0;
    // The cell numbers exist only once the grid is generated: read twice.
    ASSERT_EQ(ReadUnstructure(), 0);
    const int third = Ccellt[Ccellt[static_cast<int>(zval[4][3][0])]];
    r.number[0] = third;
    logTruncate();
    ASSERT_EQ(ReadUnstructure(), 0);
    EXPECT_EQ(r.i[0], 4);
    EXPECT_EQ(r.j[0], 3);
    EXPECT_EQ(r.level[0], 2);
    EXPECT_EQ(r.i[2], 3);  // h keeps its own grid point
    EXPECT_EQ(r.j[2], 5);
    EXPECT_TRUE(contains(log(), "Warning: monitoring period 1: 2 points outside the grid were skipped\n")) << log();
}

TEST_F(UnstrucReading, PartitionedRunsFixBlockOnesFirstGridLines) {
    channel("F 308 2\n");
    writeFile("unstruc.mpi2", ChannelFile().text());
    W6Count = 1;
    FixpointI[1] = 1;
    FixpointJ[1] = 4;
    ASSERT_EQ(ReadUnstructure(), 0);
    ASSERT_EQ(W6Count, 10);  // lines i = 1 and 2, j = 2 .. 6, (1, 4) already fixed
    EXPECT_EQ(FixpointI[2], 1);
    EXPECT_EQ(FixpointJ[2], 2);
    EXPECT_EQ(FixpointI[10], 2);
    EXPECT_EQ(FixpointJ[10], 6);

    for (int n = 1; n <= 10; ++n) FixpointI[n] = FixpointJ[n] = 0;
    W6Count = MaxFixpoints - 1;
    logTruncate();
    appendPartitionFixpoints();
    EXPECT_EQ(W6Count, MaxFixpoints);
    EXPECT_TRUE(contains(log(), "Warning: fixed-point list full (19999 points)\n")) << log();
}

// --- end to end through the headless driver ------------------------------------

class UnstrucReadingRun : public CaseFolderTest {};

// Case M5: letter U reads the hand-written channel, H writes the grid it made;
// reading that file again and writing it once more gives the same file.
TEST_F(UnstrucReadingRun, ChannelReadGeneratedAndWrittenAgain) {
    writeFile("control", channelControl("F 2 UHX\nF 297 3\nF 535 1\n"));
    writeFile("unstruc", ChannelFile().text());
    std::string output;
    ASSERT_EQ(runKobruRun(&output), 0) << output << log();
    const std::string first = readFile("unstruc");
    EXPECT_EQ(splitLines(first).at(0), "3 450 1535 1 0 0 0 660\n") << splitLines(first).at(0);
    // The lowest bed of block 1's grid points: 10 m below the bed.
    EXPECT_EQ(splitLines(readFile("koomin.bed")).at(0), "1 1 0.000000 0.000000 -10.000000\n");
    EXPECT_FALSE(contains(log(), "Error")) << log();

    ASSERT_EQ(runKobruRun(&output), 0) << output << log();
    EXPECT_EQ(readFile("unstruc"), first);
}

TEST_F(UnstrucReadingRun, DamagedFilesStopTheRun) {
    struct Case {
        const char* name;
        std::function<void(ChannelFile&)> edit;
        std::string control;
        int status;
        const char* shown;    // the status line the driver prints
        const char* logLine;  // nullptr: none expected
    };
    const Case cases[] = {
        {"iend = ni", [](ChannelFile& f) { f.blocks = "2 13 2 6 0 1 11 1 0 1 0 0 0 0 0 0 0 0.0 0.0\n"; }, "", 2,
         " Error on 1st integer, G 1 data set ", nullptr},
        {"a file that ends early", [](ChannelFile& f) { f.columns.resize(100); }, "", EndedEarlyExit, nullptr,
         "Error reading the unstruc file at line "},
        {"G 25 above the blocks", [](ChannelFile&) {}, "G 25 2 1 1\n", 1, nullptr,
         "Error on first integer on G 25 data set in control file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("control", channelControl("F 2 UH\n" + c.control));
        ChannelFile file;
        c.edit(file);
        writeFile("unstruc", file.text());
        const std::string written = file.text();
        std::string output;
        EXPECT_EQ(runKobruRun(&output), c.status) << output << log();
        if (c.shown) {
            EXPECT_TRUE(contains(output, c.shown)) << output;
        }
        if (c.logLine) {
            EXPECT_TRUE(contains(log(), c.logLine)) << log();
        }
        EXPECT_EQ(readFile("unstruc"), written);  // letter H never ran
    }
}

}  // namespace
