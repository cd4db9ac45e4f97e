// The grid point files of block 1: koosurf, refined, coarsened, per
// partition, and the koordina files, on the box grid.
#include "support/text_search.h"
#include "results/results_fixture.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_g.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/koordina_file.h"
#include "core/results/koosurf_file.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using ::testing::ExitedWithCode;

namespace {

// Gives one row for each line of the text, so the size of the result is the number of lines
// written; a line end at the very end adds no row. Reading a line stops at the first token that is
// not a number, and a blank line still gives an empty row.
std::vector<std::vector<double>> rowsOf(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream values(line);
        std::vector<double> row;
        for (double v; values >> v;) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}


// Rows written with "%lf": equal to six decimals.
void expectRow(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what = "") {
    // In a helper a failed ASSERT returns from the helper only: it keeps the loop from running
    // past the end of expected, and the calling test goes on. The tolerance of 1e-6 leaves room
    // for the rounding to six decimals, which is at most 5e-7.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-6) << what << " value " << k;
}

}  // namespace

// The tests share the global grid arrays: buildBlock fills them, the writer under test reads them,
// and koosurfRow reads them again for the expected values. A test that changes a level or an index
// table must therefore compute its expected rows from the same state as the writer saw.
class GridPointFiles : public ResultsTest {
protected:
    // Block 1 with grid lines 1..cellsI + 1 in i and 1..cellsJ + 1 in j;
    // bed and water levels that differ from point to point.
    void buildBlock(int cellsI, int cellsJ) {
        // The fraction tests index fractions 1 and 2, so two are needed, and the number is set
        // before build.
        nfractions = 2;
        BoxGridShape s;
        s.nx1 = cellsI;
        s.ny = cellsJ;
        s.nz = 1;
        s.dx = 2.0;
        build(s);
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) {
                // Different weights for i and j make exchanged indices visible: the bed is 0.12 at
                // (1, 2) but 0.21 at (2, 1). The water level depends on i alone, for example 3.005
                // at i = 5.
                zval[i][j][1] = 0.1 * i + 0.01 * j;
                zval[i][j][nk] = 3.0 + 0.001 * i;
            }
    }
    // Order of the values: i, j, x, y, bed level, water level. Where a file numbers its points
    // differently the tests overwrite the first two values, and where it has no water level they
    // cut the last one off.
    std::vector<double> koosurfRow(int i, int j) const {
        return {double(i), double(j), Xgrid[i][j], Ygrid[i][j], zval[i][j][1], zval[i][j][nk]};
    }
};

TEST_F(GridPointFiles, KoosurfFilesOfABlock) {
    buildBlock(4, 2);
    const BlockRecord& block = BlockTable[1];
    ASSERT_EQ(block.istart - 1, 1);
    ASSERT_EQ(block.iend, 5);
    ASSERT_EQ(block.jend, 3);
    writeKoosurf();

    const auto one = rowsOf(readFile("koosurf.1"));
    ASSERT_EQ(one.size(), 15u);
    // In this file j runs fastest, so point (i, j) is row (i - 1) * 3 + (j - 1): (1, 2) is row 1
    // and (5, 3) is row 14.
    expectRow(one[0], koosurfRow(1, 1));
    expectRow(one[1], koosurfRow(1, 2));
    expectRow(one[14], koosurfRow(5, 3));
    const auto two = rowsOf(readFile("koosurf.2"));
    ASSERT_EQ(two.size(), 15u);
    expectRow(two[1], koosurfRow(2, 1));  // j outer

    // Coarse: lines 1, 3, 5 and 1, 3, numbered from 1.
    const auto coarse = rowsOf(readFile("koosurf.cor"));
    // Three by two coarse points, with j fastest. A fine line n becomes coarse line (n + 1) / 2,
    // so fine (5, 3) is coarse (3, 2) in row 5, and fine (3, 1) is coarse (2, 1) in row 2.
    ASSERT_EQ(coarse.size(), 6u);
    std::vector<double> expected = koosurfRow(5, 3);
    expected[0] = 3;
    expected[1] = 2;
    expectRow(coarse[5], expected);
    expected = koosurfRow(3, 1);
    expected[0] = 2;
    expected[1] = 1;
    expectRow(coarse[2], expected);

    // Refined: per point the point, its midpoints and the centre.
    const auto fin = rowsOf(readFile("koosurf.fin"));
    // The 45 rows are 15 points, 4 x 3 = 12 midpoints in i, 5 x 2 = 10 midpoints in j and 4 x 2 =
    // 8 centres. That equals 9 x 5 refined points, where point n gets the number 2n - 1.
    ASSERT_EQ(fin.size(), 45u);
    expectRow(fin[0], (std::vector<double>{1, 1, Xgrid[1][1], Ygrid[1][1], zval[1][1][1], zval[1][1][nk]}));
    EXPECT_EQ(fin[1][0], 2);
    EXPECT_EQ(fin[1][1], 1);
    EXPECT_NEAR(fin[1][2], 0.5 * (Xgrid[1][1] + Xgrid[2][1]), 1e-6);
    EXPECT_NEAR(fin[1][4], 0.5 * (zval[1][1][1] + zval[2][1][1]), 1e-6);
    EXPECT_EQ(fin[2][0], 1);
    EXPECT_EQ(fin[2][1], 2);
    EXPECT_NEAR(fin[2][3], 0.5 * (Ygrid[1][1] + Ygrid[1][2]), 1e-6);
    EXPECT_EQ(fin[3][0], 2);
    EXPECT_EQ(fin[3][1], 2);
    EXPECT_NEAR(fin[3][4], 0.25 * (zval[1][1][1] + zval[2][1][1] + zval[1][2][1] + zval[2][2][1]), 1e-6);
    EXPECT_NEAR(fin[3][5], 0.25 * (zval[1][1][nk] + zval[2][1][nk] + zval[1][2][nk] + zval[2][2][nk]), 1e-6);
    // The last point has neither midpoints nor a centre.
    expectRow(fin[44], (std::vector<double>{9, 5, Xgrid[5][3], Ygrid[5][3], zval[5][3][1], zval[5][3][nk]}));

    const auto koomin = rowsOf(readFile("koomin.fin"));
    ASSERT_EQ(koomin.size(), 45u);
    // The rows follow the order of koosurf.fin, but hold one level, taken from Surfaces[3], in
    // place of the bed and water levels.
    EXPECT_EQ(koomin[0].size(), 5u);
    EXPECT_NEAR(koomin[1][4], 0.5 * (Surfaces[3][1][1] + Surfaces[3][2][1]), 1e-6);
    EXPECT_NEAR(koomin[3][4], 0.25 * (Surfaces[3][1][1] + Surfaces[3][2][1] + Surfaces[3][1][2] + Surfaces[3][2][2]),
                1e-6);

    EXPECT_FALSE(fileExists("fracres.cor"));  // no fraction file was read
    EXPECT_FALSE(fileExists("bagger.cor"));  // no dredging areas (F 386)
}

// The last dredging operation on the coarse points: its times, fractions and
// the points whose level field is more than 0.01 away from 0.
TEST_F(GridPointFiles, CoarseDredgingAreasOfTheLastOperation) {
    buildBlock(4, 2);  // grid lines 1..5 in i, 1..3 in j
    const int operations = 2;
    Fint(386, 1) = 1;
    Fint(386, 2) = operations;
    // One flat array holds the level fields of both operations. The two pointer tables make it
    // addressable as fields[op][i][j], with row i of operation op starting at (op * (ni + 2) + i)
    // * (nj + 2).
    std::vector<double> levels(operations * (ni + 2) * (nj + 2), 0.0);
    std::vector<double*> rows(operations * (ni + 2));
    std::vector<double**> fields(operations);
    std::vector<double> fractionValues(operations * (nfractions + 1), 0.0);
    std::vector<double*> fractions(operations);
    for (int op = 0; op < operations; ++op) {
        fields[op] = &rows[op * (ni + 2)];
        for (int i = 0; i <= ni + 1; ++i) fields[op][i] = &levels[(op * (ni + 2) + i) * (nj + 2)];
        fractions[op] = &fractionValues[op * (nfractions + 1)];
    }
    // The globals only borrow this memory, which the vectors of this test own, so they are set
    // back to null at the end. The checks in between are EXPECTs, which let a failing test still
    // get there.
    BaggerLevel = fields.data();
    BaggerFractions = fractions.data();
    LastBaggerT = 1;
    BaggerTimes[1][0] = 100, BaggerTimes[1][1] = 250;
    fractions[1][1] = 0.3, fractions[1][2] = 0.7;
    fields[1][3][1] = 0.5;    // coarse (2, 1)
    fields[1][1][3] = -0.02;  // coarse (1, 2)
    fields[1][5][3] = 0.005;  // coarse (3, 2): too small
    fields[1][2][1] = 1.0;    // not a coarse point
    fields[0][1][1] = 2.0;    // an earlier operation
    writeKoosurf();
    // The points come in the order of coarse i, then j, not in the order they were set above. The
    // value -0.02 is kept because its distance from 0 counts. std::to_string prints six decimals
    // like "%lf", so the whole text can be compared.
    EXPECT_EQ(readFile("bagger.cor"),
              "T 100.000000 250.000000\nF 0.300000 0.700000 \n" +
                  ("D 1 2 " + std::to_string(Xgrid[1][3]) + " " + std::to_string(Ygrid[1][3]) + " -0.020000\n") +
                  ("D 2 1 " + std::to_string(Xgrid[3][1]) + " " + std::to_string(Ygrid[3][1]) + " 0.500000\n"));

    // Before the dredging file was read, the dredging routine reads it first.
    std::vector<double> areaValues(operations, 0.0);
    BaggerAreaValue = areaValues.data();
    stimet = 0;
    writeFile("bagger", "T 10 20 D 3 1 0 0 0.75 F 0.4 0.6\n");
    // The value -1 stands for "no operation read yet" and makes the writer read the file first.
    // The D record names the fine point (3, 1), which comes out as coarse (2, 1).
    LastBaggerT = -1;
    writeKoosurf();
    EXPECT_EQ(LastBaggerT, 0);
    EXPECT_EQ(fields[1][3][1], 0.0);  // reading clears the fields of every operation
    EXPECT_EQ(readFile("bagger.cor"),
              "T 10.000000 20.000000\nF 0.400000 0.600000 \n" +
                  ("D 2 1 " + std::to_string(Xgrid[3][1]) + " " + std::to_string(Ygrid[3][1]) + " 0.750000\n"));

    // A file without operations leaves the copy empty.
    writeFile("bagger", "\n");
    LastBaggerT = -1;
    writeKoosurf();
    EXPECT_TRUE(contains(log(), "Warning: no dredging operation has been read, 'bagger.cor' left empty\n"));
    EXPECT_EQ(readFile("bagger.cor"), "");

    BaggerLevel = nullptr;
    BaggerFractions = nullptr;
    BaggerAreaValue = nullptr;
    LastBaggerT = -1;
}

TEST_F(GridPointFiles, CoarseFractionsAfterAFractionFileWasRead) {
    buildBlock(4, 2);
    // The two fractions add up to 1 and differ from bed cell to bed cell, so a mean taken over the
    // wrong cells would not match.
    for (int b = 1; b <= NoBedCells; ++b) {
        BSedDistrib[0][1][b] = 0.01 * b;
        BSedDistrib[0][2][b] = 1 - 0.01 * b;
    }
    // This flag brings the fraction file; the first test leaves it alone and expects no
    // fracres.cor.
    CompresRead = 1;
    writeKoosurf();
    // Coarse cells from fine i = 2, 4 and j = 2; counted from 2.
    const auto rows = rowsOf(readFile("fracres.cor"));
    ASSERT_EQ(rows.size(), 2u);
    // Mean over the four bed cells that make up one coarse cell. It looks them up in pointbed when
    // called, so it has to run before the entry is cleared below.
    auto meanOf = [](int i, int j, int k) {
        return 0.25 * (BSedDistrib[0][k][pointbed[i][j]] + BSedDistrib[0][k][pointbed[i + 1][j]] +
                       BSedDistrib[0][k][pointbed[i][j + 1]] + BSedDistrib[0][k][pointbed[i + 1][j + 1]]);
    };
    EXPECT_EQ(rows[0][0], 2);
    EXPECT_EQ(rows[0][1], 2);
    EXPECT_NEAR(rows[0][2], meanOf(2, 2, 1), 1e-6);
    EXPECT_NEAR(rows[0][3], meanOf(2, 2, 2), 1e-6);
    EXPECT_EQ(rows[1][0], 3);
    EXPECT_NEAR(rows[1][2], meanOf(4, 2, 1), 1e-6);

    // A coarse row whose first corner point has no bed cell is left out.
    pointbed[3][3] = 0;
    writeKoosurf();
    const auto fewer = rowsOf(readFile("fracres.cor"));
    ASSERT_EQ(fewer.size(), 1u);
    EXPECT_EQ(fewer[0][0], 3);
}

TEST_F(GridPointFiles, AFileThatCannotBeCreatedStopsTheWriting) {
    buildBlock(2, 1);
    // A directory with the file's name makes the opening fail whatever rights the user has. The
    // failure comes before a row is written: koosurf.1 exists but is empty, and koosurf.2 is not
    // created.
    std::filesystem::create_directory("koomin.fin");
    writeKoosurf();
    EXPECT_TRUE(fileExists("koosurf.1"));
    EXPECT_EQ(readFile("koosurf.1"), "");
    EXPECT_EQ(readFile("koosurf.fin"), "");
    EXPECT_FALSE(fileExists("koosurf.cor"));
    EXPECT_FALSE(fileExists("koosurf.2"));
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Warning: cannot open file 'koomin.fin', grid point files not written\n")) << text;
}

TEST_F(GridPointFiles, PartitionFilesSplitBlockOneAlongI) {
    buildBlock(31, 1);
    ASSERT_EQ(BlockTable[1].istart, 2);
    ASSERT_EQ(BlockTable[1].iend, 32);
    Fint(308) = 3;
    struct Case {
        const char* name;
        std::vector<int> g27;            // empty: no G 27
        std::vector<int> firstLastFine;  // per partition
    };
    // Neighbouring partitions overlap by one cell, that is two grid lines: a partition ends at its
    // boundary line and the next starts one line before it. With boundaries 6 and 20 this gives 1
    // to 6, 5 to 20 and 19 to 32; the last one runs to the end of the block.
    const Case cases[] = {
        {"even split", {}, {1, 11, 10, 21, 20, 32}},
        {"G 27", {6, 20, 0}, {1, 6, 5, 20, 19, 32}},
    };
    for (const Case& c : cases) {
        // A first entry of -1 means that there is no G 27 data set; the values of the case, if it
        // has some, overwrite it.
        G27Partition[0] = -1;
        for (std::size_t k = 0; k < c.g27.size(); ++k) G27Partition[k] = c.g27[k];
        EXPECT_EQ(writeKoosurfMpi(), 0);
        for (int p = 1; p <= 3; ++p) {
            const int first = c.firstLastFine[2 * (p - 1)], last = c.firstLastFine[2 * p - 1];
            const auto rows = rowsOf(readFile("koosurf.mpi" + std::to_string(p)));
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(2 * (last - first + 1))) << c.name << " " << p;
            std::vector<double> expected = koosurfRow(first, 1);
            expected[0] = 1;
            expectRow(rows[0], expected, std::string(c.name) + " " + std::to_string(p));
            expected = koosurfRow(last, 2);
            expected[0] = last - first + 1;
            expectRow(rows.back(), expected, std::string(c.name) + " " + std::to_string(p));
        }
    }
}

TEST_F(GridPointFiles, PartitionFilesRefuseBadPartitions) {
    buildBlock(31, 1);
    Fint(308) = 0;
    // EXPECT_EXIT runs the call in a child process, so the globals here stay as they are, while
    // the log the child wrote to disk can be read afterwards.
    EXPECT_EXIT(writeKoosurfMpi(), ExitedWithCode(exitStatus(-123)), "");
    EXPECT_TRUE(contains(log(), "Error writing MPI koosurf files, 0 MPI blocks specified\n")) << log();

    Fint(308) = 3;
    G27Partition[0] = 10;
    G27Partition[1] = 33;
    EXPECT_EXIT(writeKoosurfMpi(), ExitedWithCode(exitStatus(-1)), "");
    EXPECT_TRUE(contains(log(), "Error in G 27 data set: boundary 2 = 33 lies outside block 1 (2 to 32)\n")) << log();

    // No log to report into.
    Fint(308) = 0;
    std::remove("ravavu");
    std::filesystem::create_directory("ravavu");
    // Should the writer return, _Exit(0) ends the child with a status that does not match, and the
    // test fails.
    EXPECT_EXIT(
        {
            writeKoosurfMpi();
            std::_Exit(0);
        },
        ExitedWithCode(exitStatus(-3)), "");
}

TEST_F(GridPointFiles, KoordinaFiles) {
    buildBlock(4, 2);
    struct Case {
        const char* name;
        int k2, f308;
        const char* file;
        std::size_t values;
    };
    // K 2 drops the water level, and F 308 changes the file name. The first two cases write the
    // same file, so the row count also shows that the second replaces the first instead of adding
    // to it.
    const Case cases[] = {
        {"levels and water", 0, 0, "koordina.new", 6},
        {"levels only", 1, 0, "koordina.new", 5},
        {"partition", 0, 2, "koorina.mpi2.new", 6},
    };
    for (const Case& c : cases) {
        Kint(2, 2) = c.k2;
        Fint(308) = c.f308;
        writeKoordina();
        const auto rows = rowsOf(readFile(c.file));
        ASSERT_EQ(rows.size(), 10u) << c.name;  // i = 1..5, j = 2 and 3
        std::vector<double> expected = koosurfRow(1, 2);
        expected.resize(c.values);
        expectRow(rows[0], expected, std::string(c.name));
        expected = koosurfRow(5, 3);
        expected.resize(c.values);
        expectRow(rows[9], expected, std::string(c.name));
        const auto si1 = rowsOf(readFile("koordina.si1"));
        // This file starts at j = 1 and so has 15 points against the 10 of the main file; it holds
        // five values per row in all three cases.
        ASSERT_EQ(si1.size(), 15u) << c.name;
        expected = koosurfRow(1, 1);
        expected.resize(5);
        expectRow(si1[0], expected, std::string(c.name));
    }
}

TEST_F(GridPointFiles, KoordinaThatCannotBeCreatedIsReported) {
    buildBlock(2, 1);
    std::filesystem::create_directory("koordina.new");
    // The call returns after the warning instead of ending the run, but the second file is not
    // started either.
    writeKoordina();
    EXPECT_FALSE(fileExists("koordina.si1"));
    EXPECT_TRUE(contains(log(), "Warning: cannot open file 'koordina.new'\n")) << log();
}
