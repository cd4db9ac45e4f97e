// The unstructured grid file: its names, header types and sections, the
// companion grid-line files, the failures, and the numbered copies of the
// sediment run.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/alldata.h"
#include "core/results/unstruc_file.h"
#include "results/grid_file_case.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The trailing blanks belong to the text, since the tests compare the whole status string. It is
// also the status expected when koordina.si1 or koordina.si2 cannot be opened, although the result
// is then 1.
const char* const WrittenStatus = " Have written unstruc file       ";
const char* const Warning = "WARNING: You are writing an unstruc file which does not cover the whole domain\n"
                            "This unstruc file should not be used as a start for a wetting/drying computation\n"
                            "It should only be used for debugging purposes and display of graphics\n\n";

// The names cleared between the cases of one test, where a file left by an earlier case would
// satisfy or break a later existence check. The numbered copies unstruc.0 and up are not in the
// list, so the series test removes them itself.
const char* const AllNames[] = {"unstruc",      "unstruc.dry",  "unstruc.dbg",     "unstruc.mpi2",
                                "koomin.bed",   "koosurf.t",    "koomin.mpi2.bed", "koosurf.mpi2.t",
                                "koordina.si1", "koordina.si2", "koordina.mpi3.m", "ravavu"};

class UnstrucFile : public CaseFolderTest {
protected:
    // The state is reset before the grid is built, so the tests set their F values after this
    // call. The status text is emptied last, which leaves only what writeUnstruc puts there for
    // the comparisons.
    void build(const BoxGridShape& spec) {
        resetCaseState();
        spec_ = spec;
        buildSavedCase(spec);
        StatusText.set("");
    }
    void buildTwoBlocks() { build(twoBlockSpec()); }
    // remove_all also takes the directories that the open-failure test puts in place of files, and
    // a name that does not exist is no error.
    static void removeAll() {
        for (const char* n : AllNames) std::filesystem::remove_all(n);
    }
    // Zeroes level 0 of the first column of block 1. With F 297 = 2 this alone turns the name into
    // unstruc.dry, the result into 1 and brings the warning.
    static void dryColumn() { zval[BlockTable[1].istart][BlockTable[1].jstart][0] = 0; }

    // Lines of the sections before the grid columns, for the given type.
    static std::size_t linesBeforeColumns(int type, const GridFileCounts& n) {
        // One header line, then one line for each block, block connection, connection and point
        // source record. The result is also the zero-based index of the first column line.
        std::size_t lines = 1 + n.blocks + n.blockConnections + n.connections + NoPointSourceRecords;
        if (type != 4) lines += n.points + n.cells + n.faces;
        // Groups are counted from 1, and each takes two lines plus one for each of its sides: a
        // group with three sides adds 5.
        for (int g = 1; g < NoDischargeGroups; ++g) lines += 2 + DischargeGroups[g].nosides;
        return lines;
    }

    // The values are read at i and j, while jShown is printed in place of j. All four values are
    // passed whatever the format: one with only three %lf leaves the last, the level at nk,
    // unused, as printf ignores surplus arguments.
    static std::string pointLine(const char* format, int i, int j, int jShown) {
        char line[200];
        std::snprintf(line, sizeof line, format, i, jShown, Xgrid[i][j], Ygrid[i][j], zval[i][j][1], zval[i][j][nk]);
        return line;
    }

    BoxGridShape spec_;
};

TEST_F(UnstrucFile, NameFollowsDebugCoverageAndPartition) {
    struct Case {
        int f297, f257, f308;
        bool dry;
        const char* name;
        int result;
        bool warning;
        // Files that must exist after the call; a companion missing from the list is not checked
        // for absence.
        std::vector<const char*> companions;
    };
    // The rows differ by one setting where possible. A dry column matters for F 297 = 2 but not
    // for 3 or 4. F 257 = 2 gives the .dbg name even with a dry column, though result 1 and the
    // warning stay. With F 308 = 2 the names carry mpi2, but the koordina file carries the next
    // number, mpi3.
    const Case cases[] = {
        {3, 0, 0, false, "unstruc", 0, false, {"koomin.bed", "koosurf.t", "koordina.si1", "koordina.si2"}},
        {2, 0, 0, false, "unstruc", 0, false, {"koomin.bed"}},
        {2, 0, 0, true, "unstruc.dry", 1, true, {"koomin.bed"}},
        {3, 0, 0, true, "unstruc", 0, false, {"koomin.bed"}},
        {4, 0, 0, true, "unstruc", 0, false, {"koomin.bed"}},
        {2, 2, 0, true, "unstruc.dbg", 1, true, {"koomin.bed"}},
        {3, 2, 0, false, "unstruc.dbg", 0, false, {"koomin.bed"}},
        {3, 0, 2, false, "unstruc.mpi2", 0, false, {"koomin.mpi2.bed", "koosurf.mpi2.t", "koordina.mpi3.m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " F 297 " + std::to_string(c.f297));
        buildTwoBlocks();
        removeAll();
        Fint(297) = c.f297;
        Fint(257) = c.f257;
        Fint(308) = c.f308;
        // Has to follow buildTwoBlocks, which sets up the grid levels that this changes.
        if (c.dry) dryColumn();
        EXPECT_EQ(writeUnstruc(), c.result);
        // All four names are looked up, so a file written under a second name fails the case as
        // well.
        for (const char* n : {"unstruc", "unstruc.dry", "unstruc.dbg", "unstruc.mpi2"})
            EXPECT_EQ(fileExists(n), std::string(n) == c.name) << n;
        for (const char* n : c.companions) EXPECT_TRUE(fileExists(n)) << n;
        EXPECT_EQ(contains(log(), Warning), c.warning);
        EXPECT_EQ(StatusText.get(), WrittenStatus);
    }
}

// Header per type, sections over the counts recorded when the grid was made,
// no points, cells or faces for type 4, and the interface list in every type.
TEST_F(UnstrucFile, HeaderAndSectionsFollowTheType) {
    for (int type : {2, 3, 4}) {
        SCOPED_TRACE(type);
        buildTwoBlocks();
        removeAll();
        // The recorded counts are set apart from the current ones, 20 cells and 84 faces. The
        // header must then read 16 and 77, which shows that the writer takes the recorded counts.
        NoCellsGenerated = NoCells - 4;
        NoSurfacesGenerated = NoSurfaces - 7;
        Fint(297) = type;
        ASSERT_EQ(writeUnstruc(), 0);
        // The split lines keep their newline, so the comparisons below cover the line ends too.
        const std::vector<std::string> lines = splitLines(readFile("unstruc"));
        const GridFileCounts n = generatedGridCounts();
        ASSERT_EQ(n.cells, 16);
        const std::string counts = "16 77 2 1 2 4 54";
        // Type 2 alone carries two more numbers at the end of the header.
        EXPECT_EQ(lines.at(0), std::to_string(type) + " " + counts + (type == 2 ? " 8 4\n" : "\n"));
        const std::size_t columns = linesBeforeColumns(type, n);
        // Type 2 writes one line for each i, ni + 1 in all. Types 3 and 4 write one line for each
        // grid point of a block, 12 for block 1 and 9 for block 2.
        const std::size_t columnLines = type == 2 ? ni + 1 : 12 + 9;
        // The last term is four interface entries of five lines each.
        ASSERT_EQ(lines.size(), columns + columnLines + 5 * 4);
        if (type == 4) {
            EXPECT_EQ(countTokens(lines[1]), 19);  // the first block line follows the header
        } else {
            EXPECT_EQ(lines[1], "0.000000000 0.000000000 0.000000000\n");  // to the nanometre
        }
        if (type == 2) {
            EXPECT_EQ(lines[columns], " 0 0 0 0 0\n");  // i = 1: no cell column
            EXPECT_EQ(lines[columns + 1], " 0 1 3 0 0\n");  // i = 2: lowest cells of block 1's first columns
        } else {
            char first[200];
            // The order is the level at 1, the level at nk, then x and y, with a blank before the
            // newline.
            std::snprintf(first, sizeof first, "0 %lf %lf %lf %lf \n", zval[1][1][1], zval[1][1][nk], Xgrid[1][1],
                          Ygrid[1][1]);
            EXPECT_EQ(lines[columns], first);
        }
        // Interface entries: one line of five values, then four source lines.
        const std::string& entry = lines[columns + columnLines];
        EXPECT_EQ(entry.substr(0, 2), "8 ");
        EXPECT_EQ(countTokens(entry), 5);
        EXPECT_EQ(lines.back().substr(lines.back().size() - 1), "\n");
    }
}

// The column lines run over the block's grid points, from the lines istart - 1
// and jstart - 1 on: a block of 11 x 6 columns (iend - istart = 10, jend -
// jstart = 5) writes 12 x 7 lines.
TEST_F(UnstrucFile, ColumnLinesStartAtTheLinesBeforeTheBlock) {
    BoxGridShape s;
    s.nx1 = 11;
    s.ny = 6;
    s.nz = 2;
    build(s);
    Fint(297) = 3;
    ASSERT_EQ(writeUnstruc(), 0);
    const std::vector<std::string> lines = splitLines(readFile("unstruc"));
    const std::size_t first = linesBeforeColumns(3, generatedGridCounts());
    // With a single block no interface entries follow, so everything after the sections is column
    // lines, 84 here.
    ASSERT_EQ(lines.size() - first, 12u * 7u);
    for (std::size_t k = first; k < lines.size(); ++k) {
        EXPECT_EQ(countTokens(lines[k]), 5) << k;
        EXPECT_EQ(lines[k].substr(lines[k].size() - 2), " \n") << k;
    }
    EXPECT_TRUE(fileExists("koordina.si1"));
    EXPECT_FALSE(fileExists("koordina.si2"));
}

TEST_F(UnstrucFile, CompanionFilesHoldTheirGridLines) {
    // F 535 selects what koomin.bed covers: with 1 the 12 points of block 1 with heights from
    // Surfaces, with 0 all (ni - 1) * (nj - 1) points with the level at 1.
    for (int f535 : {0, 1}) {
        SCOPED_TRACE(f535);
        buildTwoBlocks();
        removeAll();
        Fint(535) = f535;
        Fint(308) = 0;
        ASSERT_EQ(writeUnstruc(), 0);
        const std::vector<std::string> koomin = splitLines(readFile("koomin.bed"));
        char first[200];
        if (f535 > 0) {
            ASSERT_EQ(koomin.size(), 12u);  // block 1's grid points
            std::snprintf(first, sizeof first, "1 1 %lf %lf %lf\n", Xgrid[1][1], Ygrid[1][1], Surfaces[3][1][1]);
        } else {
            ASSERT_EQ(koomin.size(), static_cast<std::size_t>((ni - 1) * (nj - 1)));
            std::snprintf(first, sizeof first, "1 1 %lf %lf %lf\n", Xgrid[1][1], Ygrid[1][1], zval[1][1][1]);
        }
        EXPECT_EQ(koomin[0], first);
        const std::vector<std::string> koosurf = splitLines(readFile("koosurf.t"));
        ASSERT_EQ(koosurf.size(), 12u);
        // Index 11 is the last of the 4 x 3 points, so i = 4 and j = 3. This file holds both
        // levels, the koordina.si files only the lower one.
        EXPECT_EQ(koosurf[11], pointLine("%d %d %lf %lf %lf %lf\n", 4, 3, 3));
        const std::vector<std::string> si1 = splitLines(readFile("koordina.si1"));
        ASSERT_EQ(si1.size(), 12u);
        EXPECT_EQ(si1[0], pointLine("%d %d %lf %lf %lf\n", 1, 1, 1));
        // Block 2's points with j counted from block 2's own start.
        const std::vector<std::string> si2 = splitLines(readFile("koordina.si2"));
        ASSERT_EQ(si2.size(), 9u);
        EXPECT_EQ(si2[0], pointLine("%d %d %lf %lf %lf\n", 5, 1, 1 - BlockTable[1].jend));
    }
    // The overlap lines of the next partition: the last two grid lines of block 1.
    buildTwoBlocks();
    removeAll();
    // Partition 2 writes the file numbered for partition 3. It holds i = 3 and i = 4 for j from 1
    // to nj - 1.
    Fint(308) = 2;
    ASSERT_EQ(writeUnstruc(), 0);
    const std::vector<std::string> overlap = splitLines(readFile("koordina.mpi3.m"));
    ASSERT_EQ(overlap.size(), static_cast<std::size_t>(2 * (nj - 1)));
    EXPECT_EQ(overlap[0], pointLine("%d %d %lf %lf %lf %lf\n", 3, 1, 1));
    EXPECT_EQ(overlap.back(), pointLine("%d %d %lf %lf %lf %lf\n", 4, nj - 1, nj - 1));
}

TEST_F(UnstrucFile, FilesThatCannotBeOpenedAreReported) {
    struct Case {
        const char* blocked;  // a directory of this name stands in the way
        int f297, f257, f308;
        bool dry;
        int result;
        const char* status;
        const char* logText;
        std::vector<const char*> skipped;
    };
    // A failure on the main file gives -4 and no companions. A failure on a companion gives 1 and
    // also drops those after it, in the order koomin, koosurf, koordina. The plain and mpi main
    // names are reported in the log with the status left empty, the .dbg and .dry names in the
    // status.
    const Case cases[] = {
        {"unstruc", 3, 0, 0, false, -4, "", "Error: can not open 'unstruc' file\n", {"koomin.bed"}},
        {"unstruc.mpi2", 3, 0, 2, false, -4, "", "Error: can not open 'unstruc.mpi2' file\n", {"koomin.mpi2.bed"}},
        {"unstruc.dbg", 3, 2, 0, false, -4, "cannot open file 'unstruc.dbg' ", "", {"koomin.bed"}},
        {"unstruc.dry", 2, 0, 0, true, -4, "cannot open file 'unstruc.dry' ", "", {"koomin.bed"}},
        {"koomin.bed", 3, 0, 0, false, 1, "have not written 'koomin.bed' file", "", {"koosurf.t", "koordina.si1"}},
        {"koosurf.t", 3, 0, 0, false, 1, "have not written 'koosurf.t' file", "", {"koordina.si1"}},
        {"koordina.mpi3.m", 3, 0, 2, false, 1, "have not written 'koordina.mpi3.m' file", "", {"koordina.si1"}},
        {"koordina.si1", 3, 0, 0, false, 1, WrittenStatus, "", {"koordina.si2"}},
        {"koordina.si2", 3, 0, 0, false, 1, WrittenStatus, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        buildTwoBlocks();
        removeAll();
        // Has to come after removeAll, which would delete the directory again because its name is
        // in AllNames.
        std::filesystem::create_directory(c.blocked);
        Fint(297) = c.f297;
        Fint(257) = c.f257;
        Fint(308) = c.f308;
        if (c.dry) dryColumn();
        EXPECT_EQ(writeUnstruc(), c.result);
        EXPECT_EQ(StatusText.get(), c.status);
        // An empty logText means the log is not checked for that row, not that it must be empty.
        if (*c.logText) {
            EXPECT_TRUE(contains(log(), c.logText)) << log();
        }
        for (const char* n : c.skipped) EXPECT_FALSE(fileExists(n)) << n;
    }
}

TEST_F(UnstrucFile, SeriesEveryF101StepsWithTheCurrentCounts) {
    buildTwoBlocks();
    NoCellsGenerated = 1;  // the copies carry the current grid
    Fint(101, 1) = 5;
    std::vector<int> written;
    for (int step = 1; step <= 16; ++step) {
        Iter = step;
        // The existence flags add up to a count of copies, so a rise marks a step that wrote one.
        // With an interval of 5, steps 1 to 16 give 5, 10 and 15.
        const int before = fileExists("unstruc.0") + fileExists("unstruc.1") + fileExists("unstruc.2");
        writeUnstrucSeries();
        const int after = fileExists("unstruc.0") + fileExists("unstruc.1") + fileExists("unstruc.2");
        if (after > before) written.push_back(step);
    }
    EXPECT_EQ(written, (std::vector<int>{5, 10, 15}));
    EXPECT_FALSE(fileExists("unstruc.3"));
    const std::vector<std::string> lines = splitLines(readFile("unstruc.0"));
    // The copies carry type 1 and the current 20 cells, not the recorded count set to 1 above.
    EXPECT_EQ(lines.at(0), "1 20 84 2 1 2 4 54\n");
    const std::size_t rows = linesBeforeColumns(1, currentGridCounts());
    // The column part has ni + 1 lines as for type 2, but the blank stands at the end of the line
    // instead of the start.
    ASSERT_EQ(lines.size(), rows + ni + 1 + 5 * 4);
    EXPECT_EQ(lines[rows], "0 0 0 0 0 \n");
    EXPECT_EQ(lines[rows + 1], "0 1 3 0 0 \n");

    // Numbers already taken are skipped; F 101 = 0 writes nothing.
    removeAll();
    for (const char* n : {"unstruc.0", "unstruc.1", "unstruc.2"}) std::remove(n);
    writeFile("unstruc.0", "");
    writeFile("unstruc.1", "");
    Iter = 5;
    writeUnstrucSeries();
    EXPECT_TRUE(fileExists("unstruc.2"));
    std::remove("unstruc.2");
    // Iter is still 5, a step that wrote a copy just above, so only the zero interval can keep the
    // file away.
    Fint(101, 1) = 0;
    writeUnstrucSeries();
    EXPECT_FALSE(fileExists("unstruc.2"));
}

// Before any grid exists (a save command right after start) nothing is
// written and nothing is touched.
TEST_F(UnstrucFile, NothingIsWrittenWithoutAGrid) {
    EXPECT_EQ(writeUnstruc(), -4);
    writeAlldata();
    // An interval of 1 makes every step due, so the missing grid is what stops the copy.
    Fint(101, 1) = 1;
    writeUnstrucSeries();
    EXPECT_FALSE(fileExists("unstruc"));
    EXPECT_FALSE(fileExists("alldata.0"));
    EXPECT_FALSE(fileExists("unstruc.0"));
    EXPECT_TRUE(contains(log(), "Error: can not write 'unstruc' file, there is no grid\n"));
    EXPECT_TRUE(contains(log(), "Error: can not write the alldata file, there is no grid\n"));
}

}  // namespace
