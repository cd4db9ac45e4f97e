// The output schedule: which writers one call runs for the F 329 positions
// and the F 48 codes, the small files it writes itself, and its status.
#include "support/text_search.h"

#include "results/results_fixture.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "core/results/output_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

using ::testing::ExitedWithCode;
namespace fs = std::filesystem;

// Positions are numbered from 1 while the array starts at 0, so position 15 lives in
// F329Switches[14]. There is no range check: p has to lie between 1 and F329SwitchCount.
void setPosition(int p, int v) { F329Switches[p - 1] = v; }

// Every output switch off.
void switchesOff() {
    // The codes below have to be cleared along with the positions, because they start writers on
    // their own: F 309 = 1 runs writeInterres with the whole array at zero. Pint(10), Pint(15) and
    // F 134 are left alone, so a test that changes one of them between calls has to set it back
    // itself.
    std::fill(F329Switches, F329Switches + F329SwitchCount, 0);
    Fint(48) = 0;
    Fint(212) = 0;
    Fint(309) = 0;
    Fint(449, 1) = Fint(449, 2) = 0;
    Fint(522, 1) = Fint(522, 2) = 0;
}

std::vector<std::string> filesHere() {
    std::vector<std::string> names;
    // A directory iterator promises no order, so the names are sorted below before a test compares
    // them with a fixed list. Subdirectories are listed as well as files.
    for (const fs::directory_entry& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string statusAtResult;
// Starts at -1, a value that neither the running state (1) nor the finished state (0) uses, so a
// run in which writeResult was not reported cannot pass for either.
int fileWritingAtResult = -1;
// Copies the status at the moment writeResult is reported. The test cannot read it afterwards,
// because by the time the call returns both the text and the flag have changed.
void noteState(const char* writer, int, int) {
    if (std::strcmp(writer, "writeResult") == 0) {
        statusAtResult = StatusText.get();
        fileWritingAtResult = FileWriting.load();
    }
}

void setTitle(const char* text) {
    // The text starts at Title[1] and Title[0] stays zero. "Flume test" fills elements 1 to 10
    // with the terminator in 11; a longer text is cut to fit the array. Clearing first leaves no
    // remains of an earlier title behind a shorter one.
    std::memset(Title, 0, sizeof Title);
    std::snprintf(Title + 1, TitleSize - 1, "%s", text);
}

}  // namespace

using OutputSchedule = ResultsTest;

TEST_F(OutputSchedule, DefaultsWriteTheResultAndTheBedResult) {
    build();
    setOutputWriterObserver(noteState);
    statusAtResult.clear();
    writeOutputFiles();
    // "ravavu" also appears in the test with zero switches, so it does not come from a switched
    // writer; the other two names are the output of this call.
    EXPECT_EQ(filesHere(), (std::vector<std::string>{"bedres.t", "ravavu", "result.end"}));
    EXPECT_EQ(statusAtResult, "Writing output files");
    EXPECT_EQ(fileWritingAtResult, 1);
    EXPECT_EQ(StatusText.get(), "have written output files  ");
    EXPECT_EQ(FileWriting.load(), 0);
    // The count of active writers has to return to 0 together with the flag, which shows that each
    // scope opened during the call was closed again.
    EXPECT_EQ(FileWriteScope::activeWriters(), 0);

    // No bed cells: no bed-result file.
    fs::remove("bedres.t");
    // The file of the first call has been removed, so its absence after the second call shows that
    // the bed result was skipped and not merely left unchanged.
    NoBedCells = 0;
    writeOutputFiles();
    EXPECT_FALSE(fileExists("bedres.t"));
}

TEST_F(OutputSchedule, ZeroSwitchesWriteNothingButSetTheStatus) {
    build();
    // Zeros for positions 1 and 2, which start writeResult and writeBedResult.
    feedDataSets("F 329 0 0\n");
    // Text and flag start from values the call does not leave behind, so the checks below show
    // that both are set even when no writer runs.
    StatusText.set("before");
    FileWriting = 1;
    writeOutputFiles();
    EXPECT_EQ(filesHere(), (std::vector<std::string>{"ravavu"}));
    EXPECT_EQ(StatusText.get(), "have written output files  ");
    EXPECT_EQ(FileWriting.load(), 0);
}

// Runs one call for each table row and compares the recorded writer calls, including their two
// numbers and their order. Rows that share an expected list show that a switch position and an F
// 48 code lead to the same writers, such as position 3 and codes 7 and 87.
TEST_F(OutputSchedule, EachSwitchCallsItsWriters) {
    BoxGridShape s = BoxGridShape2x2x2();
    // One column row in a second block, so that the outputs written per block give two calls
    // instead of one.
    s.nx2 = 1;
    s.nz = 1;
    build(s);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // they change the global switches directly.
        void (*set)();
        std::vector<std::string> calls;
    };
    const std::vector<std::string> none;
    const std::vector<std::string> plan = {"writeTecplotPlan(0,0)"};
    const std::vector<std::string> planFE = {"writeTecplotPlan(0,0)", "writeTecplotFE(0,0)"};
    const std::vector<std::string> fe = {"writeTecplotFE(0,0)"};
    const std::vector<std::string> planPerBlock = {"writeTecplotPlan(1,0)", "writeTecplotPlan(2,0)"};
    const std::vector<std::string> pv3 = {"writeParaView3D(1,0)"};
    const std::vector<std::string> pv2 = {"writeParaView2D(1,0)"};
    // Here the block is the second number of the call, whereas planPerBlock carries it in the
    // first.
    const std::vector<std::string> pv2PerBlock = {"writeParaView2D(1,1)", "writeParaView2D(1,2)"};
    const std::vector<std::string> interres = {"writeInterres(1,0)"};
    // The value of a position can matter as well as its being set. Position 1 writes for 1 but not
    // for 2, position 2 writes for 7, and position 11 writes for 1 and 99 but not for 103 or 130.
    const Case cases[] = {
        {"nothing", [] {}, none},
        {"position 1", [] { setPosition(1, 1); }, {"writeResult(0,0)"}},
        {"position 1 = 2", [] { setPosition(1, 2); }, none},
        {"position 2", [] { setPosition(2, 7); }, {"writeBedResult(0,0)"}},
        {"position 3", [] { setPosition(3, 1); }, plan},
        {"F 48 7", [] { Fint(48) = 7; }, plan},
        {"F 48 87", [] { Fint(48) = 87; }, plan},
        {"F 48 8", [] { Fint(48) = 8; }, planFE},
        {"F 48 88", [] { Fint(48) = 88; }, planFE},
        {"position 4", [] { setPosition(4, 1); }, planPerBlock},
        {"F 48 18", [] { Fint(48) = 18; }, planPerBlock},
        {"position 5", [] { setPosition(5, 1); }, fe},
        {"F 48 9", [] { Fint(48) = 9; }, fe},
        {"F 48 89", [] { Fint(48) = 89; }, fe},
        {"position 6", [] { setPosition(6, 1); }, pv3},
        {"F 48 10", [] { Fint(48) = 10; }, pv3},
        {"F 48 90", [] { Fint(48) = 90; }, pv3},
        {"position 7", [] { setPosition(7, 1); }, pv2},
        {"F 48 11", [] { Fint(48) = 11; }, pv2},
        {"F 48 91", [] { Fint(48) = 91; }, pv2},
        {"position 8", [] { setPosition(8, 1); }, pv2PerBlock},
        {"F 48 19", [] { Fint(48) = 19; }, pv2PerBlock},
        {"position 16", [] { setPosition(16, 1); }, {"writeFracres(1,0)"}},
        {"position 17", [] { setPosition(17, 1); }, {"writeParaBed2D(1,0)"}},
        {"position 11 = 1", [] { setPosition(11, 1); }, interres},
        {"position 11 = 99", [] { setPosition(11, 99); }, interres},
        {"position 11 = 103", [] { setPosition(11, 103); }, none},
        {"position 11 = 130", [] { setPosition(11, 130); }, none},
        {"F 309", [] { Fint(309) = 1; }, interres},
        {"F 48 1", [] { Fint(48) = 1; }, interres},
        {"F 48 6", [] { Fint(48) = 6; }, interres},
        {"F 48 30", [] { Fint(48) = 30; }, none},
        {"positions 18 to 20", [] { setPosition(18, 1); setPosition(19, 1); setPosition(20, 1); }, none},
        {"several in order",
         [] {
             // The switches are set in a mixed order on purpose: position 2 comes first here, yet
             // writeBedResult is expected last. The order of the calls belongs to the schedule,
             // and F 48 takes its place between the positions.
             setPosition(2, 1);
             setPosition(16, 1);
             setPosition(1, 1);
             Fint(48) = 88;
         },
         {"writeResult(0,0)", "writeTecplotPlan(0,0)", "writeTecplotFE(0,0)", "writeFracres(1,0)",
          "writeBedResult(0,0)"}},
    };
    setOutputWriterObserver(recordWriter);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The switches are cleared before t.set() so that nothing carries over from the previous
        // row. The recorder keeps adding to one list, so that is emptied too before the call.
        switchesOff();
        t.set();
        writerCalls().clear();
        writeOutputFiles();
        EXPECT_EQ(writerCalls(), t.calls);
    }
}

// Position 6 stays on for each row, and the rows vary what decides the extra bed files: the layer
// number in F 134, the two values of F 449, the two values of F 522 and the last j line of block
// 1.
TEST_F(OutputSchedule, BedVtkFilesOfALayeredBed) {
    BoxGridShape s = BoxGridShape2x2x2();
    s.nx1 = 8;  // block 1: i 2..9
    s.ny = 20;  // block 1: j 2..21
    s.nz = 1;
    Fint(37) = 3;
    Fint(134) = 3;
    build(s);
    struct Case {
        const char* name;
        // layers goes to F 134, the next four to the two values of F 449 and F 522, and jend into
        // the record of block 1.
        int layers, f449a, f449b, f522a, f522b, jend;
        std::vector<std::string> bedCalls;
    };
    const Case cases[] = {
        {"two layers", 2, 0, 0, 1, 7, 21, {}},
        {"middle line", 3, 0, 0, 0, 0, 21, {"writeParaBed2D(1,0)"}},
        {"3D", 3, 0, -10, 0, 0, 21, {"writeParaBed3D(1,0)"}},
        {"-9, jend 21", 3, 0, -9, 0, 0, 21,
         {"writeParaBed2D(1,15)", "writeParaBed2D(1,11)", "writeParaBed2D(1,7)", "writeParaBed2DC(1,6)",
          "writeParaBed2DC(1,5)", "writeParaBed2DC(1,4)"}},
        {"-9, jend 20", 3, 0, -9, 0, 0, 20, {}},
        {"-8", 3, 0, -8, 0, 0, 21,
         {"writeParaBed2D(1,15)", "writeParaBed2D(1,11)", "writeParaBed2D(1,7)", "writeParaBed2DC(1,6)",
          "writeParaBed2DC(1,5)", "writeParaBed2DC(1,5)", "writeParaBed2DC(1,4)", "writeParaBed2DC(1,5)"}},
        {"lines 2 to 4", 3, 2, 4, 0, 0, 21, {"writeParaBed2D(1,2)", "writeParaBed2D(1,3)", "writeParaBed2D(1,4)"}},
        {"lines 5 to 3", 3, 5, 3, 0, 0, 21, {}},
        {"F 522 cross line first", 3, 5, 3, 1, 7, 21, {"writeParaBed2DC(1,7)"}},
        {"F 522 needs both values", 3, 5, 3, 0, 7, 21, {}},
    };
    setOutputWriterObserver(recordWriter);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        switchesOff();
        setPosition(6, 1);
        Fint(134) = t.layers;
        Fint(449, 1) = t.f449a;
        Fint(449, 2) = t.f449b;
        Fint(522, 1) = t.f522a;
        Fint(522, 2) = t.f522b;
        // The block limit is changed directly, without building the grid again. It is set in each
        // row because switchesOff() does not touch it, and the row with 20 would otherwise affect
        // those after it.
        BlockTable[1].jend = t.jend;
        writerCalls().clear();
        writeOutputFiles();
        // The 3D file of position 6 comes first in each row, so an empty bedCalls still expects
        // exactly one call.
        std::vector<std::string> expected = {"writeParaView3D(1,0)"};
        expected.insert(expected.end(), t.bedCalls.begin(), t.bedCalls.end());
        EXPECT_EQ(writerCalls(), expected);
    }
    BlockTable[1].jend = 21;
}

TEST_F(OutputSchedule, CellTableAndItsNumberedSeries) {
    build();
    switchesOff();
    Fint(48) = 13;
    // Cell 1 gets a different value in each field, so a swapped or missing column shows up in the
    // line compared below.
    Cxvel[1] = 0.1;
    Cyvel[1] = 0.2;
    Czvel[1] = 0.3;
    Cpres[1] = 4;
    Ckinen[1] = 0.005;
    Cepsilon[1] = 0.006;
    Cgamma[1] = 0.7;
    Cconc[0][1] = 1.5e-5;
    writeOutputFiles();
    const std::vector<std::string> lines = linesOf(readFile("DabikPkt.dat"));
    // One line per cell: 2 x 2 x 2 = 8, with no heading line.
    ASSERT_EQ(lines.size(), 8u);
    // The first three numbers are the cell centre. The height 0.25 is the middle of the lower of
    // two cells that share a depth of 1 m.
    EXPECT_EQ(lines[0], "0.500000 0.500000 0.250000 0.100000 0.200000 0.300000 4.000000 0.005000 0.006000 0.700000 "
                        "1.500000e-05");

    // Turns on numbered names. The two empty files created next occupy numbers 0 and 1, so the
    // first call has to take 2.
    Pint(10) = 1;
    writeFile("dabik_00000.dat", "");
    writeFile("dabik_00001.dat", "");
    writeOutputFiles();
    EXPECT_TRUE(fileExists("dabik_00002.dat"));
    // One call may use up just one number; the next call then takes 3.
    EXPECT_FALSE(fileExists("dabik_00003.dat"));
    writeOutputFiles();
    EXPECT_TRUE(fileExists("dabik_00003.dat"));
    // The fields have not changed since the first call, so the numbered file must equal the one
    // with the fixed name.
    EXPECT_EQ(readFile("dabik_00003.dat"), readFile("DabikPkt.dat"));
}

TEST_F(OutputSchedule, CellTableThatCannotBeOpenedEndsTheProgram) {
    build();
    switchesOff();
    setPosition(9, 1);
    // A directory with the name of the output file makes opening it for writing fail.
    fs::create_directory("DabikPkt.dat");
    // The exit happens in a child process, so the test goes on afterwards with its own variables
    // unchanged. What the child wrote to disk remains, which is how log() can find the message.
    EXPECT_EXIT(writeOutputFiles(), ExitedWithCode(exitStatus(-3)), "");
    EXPECT_TRUE(contains(log(), "cannot open file 'DabikPtk.dat' \n"));

    // A numbered name that cannot be created is treated like a fixed one.
    Pint(15) = 2;
    // Pint(15) = 2 leads to numbered names as well, here without Pint(10). ASSERT ends the test if
    // the name cannot be prepared, since the check below would then say nothing.
    ASSERT_TRUE(makeUnopenableName("dabik_00000.dat"));
    EXPECT_EXIT(writeOutputFiles(), ExitedWithCode(exitStatus(-3)), "");
    EXPECT_TRUE(contains(log(), "cannot open file 'dabik_00000.dat' \n"));
}

TEST_F(OutputSchedule, BedPointsAndOuterSides) {
    BoxGridShape s = BoxGridShape2x2x2();
    // A bed level far from the x and y values, so that the third column of "beddata.sim" can be
    // recognised as the level.
    s.bed = 100.0;
    build(s);
    switchesOff();
    setPosition(10, 1);
    Fint(48) = 17;  // plonex
    writeOutputFiles();
    // One line per column of cells, with y running faster than x.
    EXPECT_EQ(readFile("beddata.sim"),
              "0.500000 0.500000 100.000000\n0.500000 1.500000 100.000000\n"
              "1.500000 0.500000 100.000000\n1.500000 1.500000 100.000000\n");
    // Each of the four bed cells is a corner of the grid with two outer sides, which makes eight
    // points, each the middle of its side. The order of the sides differs from cell to cell (south
    // before west, but east before north), so the text has to match line by line.
    EXPECT_EQ(readFile("plonex"),
              "0.500000 0.000000\n0.000000 0.500000\n"   // cell 1: south, west
              "0.500000 2.000000\n0.000000 1.500000\n"   // cell 3: north, west
              "1.500000 0.000000\n2.000000 0.500000\n"   // cell 5: south, east
              "2.000000 1.500000\n1.500000 2.000000\n");  // cell 7: east, north
}

TEST_F(OutputSchedule, FilesThatCannotBeOpenedAreSkippedAndTheCallGoesOn) {
    build();
    switchesOff();
    setPosition(2, 1);
    setPosition(10, 1);
    setPosition(12, 1);
    setPosition(13, 1);
    setPosition(14, 1);
    // Directories block these three names. Unlike the cell table, which ends the program, they
    // should lead to a warning and nothing more.
    for (const char* name : {"beddata.sim", "plonex", "habitat"}) fs::create_directory(name);
    writeOutputFiles();
    const std::string text = log();
    for (const char* name : {"beddata.sim", "plonex", "habitat"})
        EXPECT_TRUE(contains(text, std::string("Warning: cannot open file '") + name + "'\n")) << name;
    // These two files can be opened, and they show that the failed ones did not stop the remaining
    // output.
    EXPECT_TRUE(fileExists("bedres.t"));
    EXPECT_TRUE(fileExists("ravavu.spe"));
    EXPECT_EQ(StatusText.get(), "have written output files  ");
    EXPECT_EQ(FileWriting.load(), 0);

    // An unopenable "ravavu.spe" likewise.
    fs::remove("ravavu.spe");
    fs::create_directory("ravavu.spe");
    // Position 14 is still on, so two variants try the same name in one call, and each logs its
    // own warning. The first call had created the file, so both counted warnings come from this
    // one.
    setPosition(15, 3);
    writeOutputFiles();
    EXPECT_EQ(countOf(log(), "Warning: cannot open file 'ravavu.spe'\n"), 2);
    EXPECT_EQ(FileWriting.load(), 0);
}

TEST_F(OutputSchedule, HabitatClassesCoverTheWetBed) {
    BoxGridShape s = BoxGridShape2x2x2();
    s.nx1 = 4;
    s.ny = 1;
    s.slope = 0.1;  // depths 1.05, 1.15, 1.25, 1.35 at the column centres
    s.dz = 0.5;
    build(s);
    switchesOff();
    Fint(48) = 25;
    for (int c = 1; c <= NoCells; ++c) {
        // Components 0.3 x and 0.4 x give a speed of 0.5 x, the same for each cell of a column.
        // The last column has its centre at x = 3.5, so the highest speed is 1.75.
        Cxvel[c] = 0.3 * Cxcenter[c];
        Cyvel[c] = 0.4 * Cxcenter[c];
    }
    double bedArea = 0;  // the sloping bed faces
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellb[c] == 0) bedArea += Fareas[Csurfb[c]];
    // The four columns have the same width and slope, so each owns a quarter of the bed area.
    const double columnArea = bedArea / 4;
    writeOutputFiles();
    std::vector<std::string> lines = linesOf(readFile("habitat"));
    // One heading and 20 classes.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "Depth (m), area (m2), velocity (m/s), area(m2)");
    double depthArea = 0, speedArea = 0, lastDepth = 0, lastSpeed = 0, topDepthClass = 0, topSpeedClass = 0;
    for (int k = 1; k <= 20; ++k) {
        double d, a, v, b;
        ASSERT_EQ(std::sscanf(lines[k].c_str(), "%lf %lf %lf %lf", &d, &a, &v, &b), 4);
        // Adding up the classes checks that each column is counted once for depth and once for
        // speed: a column that is lost or counted twice would move the sum away from the bed area.
        depthArea += a;
        speedArea += b;
        // After the loop these hold the values of class 20, which should be the largest depth and
        // speed.
        lastDepth = d;
        lastSpeed = v;
        if (k == 20) {
            topDepthClass = a;
            topSpeedClass = b;
        }
    }
    EXPECT_NEAR(depthArea, bedArea, 1e-5);
    EXPECT_NEAR(speedArea, bedArea, 1e-5);
    EXPECT_NEAR(lastDepth, 1.35, 1e-6);  // the deepest column
    EXPECT_NEAR(lastSpeed, 0.5 * 3.5, 1e-6);
    EXPECT_NEAR(topDepthClass, columnArea, 1e-5);  // the deepest column is in the top class
    EXPECT_NEAR(topSpeedClass, columnArea, 1e-5);

    // Still water: every column in speed class 0, no division by zero.
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = 0;
    writeOutputFiles();
    const std::string text = readFile("habitat");
    // printf writes the result of 0/0 as "nan" and of x/0 as "inf", so searching the text finds
    // either in whichever column it stands.
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    lines = linesOf(text);
    // The text after the last space of the first class line is its speed area. With no flow the
    // whole bed has to be counted there.
    EXPECT_NEAR(std::stod(lines[1].substr(lines[1].rfind(' ') + 1)), bedArea, 1e-5);
}

TEST_F(OutputSchedule, SlopingAreaFraction) {
    struct Case {
        // The bed falls towards larger x, so a positive u runs downhill. The rows show that
        // steepness alone is not enough: with slope 0.5 the fraction is 1 for u = 0.5 and 0 for u
        // = -0.5.
        const char* name;
        double slope, u;
        const char* line;
    } cases[] = {
        {"flat bed", 0.0, 0.5, "Fraction of sloping area: 0.000000\n"},
        {"steep bed, flow downhill", 0.5, 0.5, "Fraction of sloping area: 1.000000\n"},
        {"steep bed, flow uphill", 0.5, -0.5, "Fraction of sloping area: 0.000000\n"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Each row builds a new grid, so the state of the previous one is reset first.
        resetCaseState();
        BoxGridShape s = BoxGridShape2x2x2();
        s.slope = t.slope;
        s.dz = 2.0;
        build(s);
        switchesOff();
        Fint(212) = 8;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = t.u;
            Cyvel[c] = 0;
        }
        writeOutputFiles();
        EXPECT_EQ(readFile("ravavu.spe"), t.line);
    }
}

TEST_F(OutputSchedule, DischargeThroughAStraightFlume) {
    BoxGridShape s = BoxGridShape2x2x2();
    s.nx1 = 10;
    s.ny = 6;  // block 1 j 2..7: the line starts at column (4, 2)
    s.nz = 2;
    s.dz = 0.5;
    build(s);
    const double u = 0.1 / 6.0;  // 0.1 m3/s through 6 m x 1 m
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = u;
        // The flux is derived from the same u, so both ways of computing must agree. The six
        // columns add up to 1000 * 0.1 = 100 for the flux, and 0.1 m3/s by velocity and area is
        // also 100 l/s.
        Fflux[Csurfe[c]] = 1000 * u * Fareas[Csurfe[c]];
    }
    switchesOff();
    setPosition(15, 1);
    writeOutputFiles();
    EXPECT_EQ(readFile("ravavu.spe"), "Discharge (l/s): flux: 100.000000, velocity*area: 100.000000\n");

    // Two variants in one call: the later one's content remains.
    switchesOff();
    // F 212 = 8 alone writes the sloping area fraction to this same file. The exact comparison
    // below shows that nothing of it is left.
    Fint(212) = 8;
    setPosition(15, 1);
    writeOutputFiles();
    EXPECT_EQ(readFile("ravavu.spe"), "Discharge (l/s): flux: 100.000000, velocity*area: 100.000000\n");
}

TEST_F(OutputSchedule, ProfileOfTheSlideBlock) {
    // Both options are set before build(), because the slide arrays filled below have to exist by
    // then.
    Fint(236, 1) = 3;  // slide arrays, no velocity zeroing
    Fint(262, 1) = 1;  // groundwater
    build();
    setTitle("Flume test");
    BlockTable[1].slide = 1;
    for (int b = 1; b <= NoBedCells; ++b) {
        // Each bed cell gets its own pair of levels, so the rows show which cells were read: 0.81
        // and 0.41 belong to bed cell 1, 0.83 and 0.43 to bed cell 3. The cells of the other j
        // line must not appear.
        Bwaterlevel[b] = 0.8 + 0.01 * b;
        Bgroundwater[b] = 0.4 + 0.01 * b;
    }
    stimet = 3;
    switchesOff();
    setPosition(15, 2);
    writeOutputFiles();
    const std::string profile =
        "X, Zsurf, Zthixo, Zgroundwater\n\n"
        "0.500000 1.000000 0.810000 0.410000\n"  // column (2, 2), bed cell 1
        "1.500000 1.000000 0.830000 0.430000\n";  // column (3, 2), bed cell 3
    EXPECT_EQ(readFile("ravavu.spe"), "Flume test time: 3.000000 seconds\n" + profile);

    Pint(10) = 1;
    writeOutputFiles();
    writeOutputFiles();
    // Numbering starts at 0000 and the digits follow the name directly. The time is unchanged, so
    // the content equals the file written before under the fixed name.
    EXPECT_EQ(readFile("ravavu.spe0000"), readFile("ravavu.spe"));
    EXPECT_TRUE(fileExists("ravavu.spe0001"));

    // Appended over three calls: title and header once.
    Pint(10) = 0;
    // Value 3 collects the profiles in one file where value 2 writes a single one. The
    // "ravavu.spe" left by value 2 has to be replaced by the first of the three calls, as the
    // expected text starts with a new title.
    setPosition(15, 3);
    for (int n = 1; n <= 3; ++n) {
        stimet = n;
        writeOutputFiles();
    }
    // Cuts off the heading and its blank line, leaving the two data rows that are repeated for
    // each time.
    const std::string lines = profile.substr(profile.find("\n\n") + 2);
    EXPECT_EQ(readFile("ravavu.spe"), "Flume test\nX, Zsurf, Zthixo, Zgroundwater\n\n"
                                      "\nTime: 1.000000 seconds\n" + lines +
                                      "\nTime: 2.000000 seconds\n" + lines +
                                      "\nTime: 3.000000 seconds\n" + lines);
}

TEST_F(OutputSchedule, SlideColumnsLoseTheirBedVelocity) {
    BoxGridShape s = BoxGridShape2x2x2();
    s.nx2 = 1;
    build(s);
    BlockTable[2].slide = 1;
    for (int option : {0, 1, 2, 3}) {
        SCOPED_TRACE(option);
        // The fields are filled again for each option, because an earlier pass may have set the
        // bed velocities to zero.
        fillFields();
        Fint(236, 1) = option;
        switchesOff();
        // No output is switched on, so the zeroing is shown to be part of the call itself and not
        // of a writer.
        writeOutputFiles();
        const bool zeroed = option == 1 || option == 2;
        for (int b = 1; b <= NoBedCells; ++b) {
            const int bottom = Bcellb[b];
            // Block 2 is the last block, so its bed cells run from bedstart to the end of the
            // numbering.
            const bool slide = b >= BlockTable[2].bedstart;
            // Compares two truths, so it also fails when a column outside the slide block loses
            // its velocity, or when one inside loses it under option 0 or 3.
            EXPECT_EQ(Cxvel[bottom] == 0 && Cyvel[bottom] == 0 && Czvel[bottom] == 0, slide && zeroed) << b;
            // Cells are numbered upwards within a column, so bottom + 1 is the cell above as long
            // as the column has at least two.
            EXPECT_NE(Cxvel[bottom + 1], 0) << b;  // the cell above keeps its velocity
        }
    }
}

// Every numbered pattern of these files against its chain of printf formats.
TEST(NumberedOutputNames, PatternsForEveryNumberOfDigits) {
    struct Pattern {
        const char* prefix;
        int digits;
        const char* suffix;
        // The patterns with four digits have no fifth format. Their nullptr is not reached,
        // because the step goes beyond 3 for five digits only.
        const char* formats[5];  // below 10, 100, 1000, 10000 (five digits only), larger
    } patterns[] = {
        {"result.", 4, "", {"result.000%d", "result.00%d", "result.0%d", "result.%d", nullptr}},
        {"result.mpi3.", 4, "", {"result.mpi3.000%d", "result.mpi3.00%d", "result.mpi3.0%d", "result.mpi3.%d", nullptr}},
        {"bedres.", 4, "", {"bedres.000%d", "bedres.00%d", "bedres.0%d", "bedres.%d", nullptr}},
        {"bedres.mpi2.", 4, "", {"bedres.mpi2.000%d", "bedres.mpi2.00%d", "bedres.mpi2.0%d", "bedres.mpi2.%d", nullptr}},
        {"ravavu.spe", 4, "", {"ravavu.spe000%d", "ravavu.spe00%d", "ravavu.spe0%d", "ravavu.spe%d", nullptr}},
        {"dabik_", 5, ".dat",
         {"dabik_0000%d.dat", "dabik_000%d.dat", "dabik_00%d.dat", "dabik_0%d.dat", "dabik_%d.dat"}},
    };
    for (const Pattern& p : patterns)
        for (int n : {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 123456}) {
            // The step is the number of digits less one, up to 3. The digit count is a minimum
            // width and not a limit: 123456 gives "result.123456", and 42 gives "result.0042".
            int step = n < 10 ? 0 : n < 100 ? 1 : n < 1000 ? 2 : 3;
            if (p.digits == 5 && n >= 10000) step = 4;
            char expected[64];
            std::snprintf(expected, sizeof expected, p.formats[step], n);
            EXPECT_EQ(seriesName(p.prefix, p.digits, n, p.suffix), expected) << p.prefix << " " << n;
        }
}
