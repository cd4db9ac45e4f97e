// The constituent, concentration and bed-fraction restart files: written,
// copied to their read names and read back, on the box grid.
#include "results/results_fixture.h"
#include "support/typed_values.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/fraction_files.h"
#include "core/results/restart_files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace restart_files_test {

using ::testing::ExitedWithCode;

namespace {

// Parses text into one row of doubles per line, so a row's index is also its line index. A line's
// values end at the first token that is not a number, and an empty line gives an empty row. For
// example "3 2\n0.3 0.1 0.2 \n" gives {3, 2} and {0.3, 0.1, 0.2}.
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

// The writers leave "con2res.new" and "fracres.new" while the reader opens "con2res" and
// "fracres", so a round trip needs this copy in between. An older copy under the read name is
// replaced, and a missing source throws and fails the test.
void copyFile(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}


// Rows written with "%lf": equal to six decimals.
void expectRow(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what = "") {
    // A fatal assertion leaves only this helper, not the calling test. It must come first, because
    // the loop indexes both vectors by the length of `actual`.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-6) << what << " value " << k;
}

}  // namespace

// Common ground of the restart tests: a small grid with two constituents and two sizes, bed layers
// with recognisable values, and a way to read the fraction file by itself. In
// BSedDistrib[layer][m][b], m = 0 holds the layer thickness and m = 1, 2 the size fractions.
class RestartFiles : public ResultsTest {
protected:
    // A box of `cells` columns of one cell, with two constituents and sizes.
    void buildLine(int columns, int layers = 2) {
        // The counts and the transient switch are set before build(), so that the grid is made
        // with them in place. A test that needs another value for the reading changes it
        // afterwards.
        Fint(50) = 2;
        nfractions = 2;
        Fint(134) = layers;
        Freal(17) = 1.0;  // transient: Cconc_old exists
        BoxGridShape s;
        s.nx1 = columns;
        s.ny = 1;
        s.nz = 1;
        build(s);
    }
    // Layers with thicknesses and fractions that sum to 1, distinct per bed cell.
    void fillLayers() {
        // Bed cell 0 and the layer numbered F 134 are filled too, so no slot in these ranges keeps
        // an older value. For layer 1 of bed cell 2 the thickness is 0.25 + 0.1 + 0.002 = 0.352
        // and the fractions are 0.1 + 0.05 + 0.02 = 0.17 and 0.83.
        for (int b = 0; b <= NoBedCells; ++b)
            for (int layer = 0; layer <= Fint(134); ++layer) {
                const double f1 = 0.1 + 0.05 * layer + 0.01 * b;
                BSedDistrib[layer][0][b] = 0.25 + 0.1 * layer + 0.001 * b;
                BSedDistrib[layer][1][b] = f1;
                BSedDistrib[layer][2][b] = 1.0 - f1;
            }
    }
    // The value -9 cannot come from fillLayers(), so a slot that still holds it after a read was
    // not filled from the file.
    void clearLayers() {
        for (int b = 0; b <= NoBedCells; ++b)
            for (int layer = 0; layer <= Fint(134); ++layer)
                for (int m = 0; m <= nfractions; ++m) BSedDistrib[layer][m][b] = -9;
    }
    // Reads only the fraction file.
    int readFractions() {
        // Without constituents the compres step is skipped. The caller's arrays stay allocated as
        // buildLine() made them; only the parameter changes.
        Fint(50) = 0;
        // A caller that chose a nonzero F 37, such as 3 for the multi-layer format, keeps it; zero
        // becomes 1.
        Fint(37) = Fint(37) == 0 ? 1 : Fint(37);
        Fint(306) = 0;
        // A missing con2res is only reported and the reading goes on to the fraction file, whereas
        // one left in the folder would be read first.
        std::remove("con2res");
        return readCompresFiles();
    }
};

TEST_F(RestartFiles, CompresHoldsTheConstituentsAndReadsBack) {
    buildLine(3);
    ASSERT_EQ(NoCells, 3);
    for (int c = 1; c <= NoCells; ++c) {
        Cwq[0][c] = 1.5 * c;
        Cwq[1][c] = -2.25e-3 * c;
    }
    EXPECT_EQ(writeCompres(), 0);
    EXPECT_EQ(StatusText.get(), "have written 'compres' file ");
    // One line per cell with the constituents side by side, seven significant digits each. The
    // values set above fit in those digits, which is why the read-back below can ask for equality
    // and not just closeness.
    EXPECT_EQ(readFile("compres"), "1.500000e+00 -2.250000e-03 \n3.000000e+00 -4.500000e-03 \n"
                                   "4.500000e+00 -6.750000e-03 \n");
    // Cleared so that the values checked below can only come from the file.
    for (int c = 1; c <= NoCells; ++c) Cwq[0][c] = Cwq[1][c] = 0;
    Fint(306) = 1;  // no fraction file
    EXPECT_EQ(readCompresFiles(), 0);
    EXPECT_EQ(StatusText.get(), "have read 'compres' file ");
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_DOUBLE_EQ(Cwq[0][c], 1.5 * c);
        EXPECT_DOUBLE_EQ(Cwq[1][c], -2.25e-3 * c);
    }
}

TEST_F(RestartFiles, CompresWithoutConstituentsWritesNothing) {
    buildLine(3);
    Fint(50) = 0;
    // The result -1 means there was nothing to write, as opposed to 1 for a file that could not be
    // created.
    EXPECT_EQ(writeCompres(), -1);
    EXPECT_FALSE(fileExists("compres"));
}

TEST_F(RestartFiles, Con2resStoresTheSumAndReadsBack) {
    buildLine(3);
    for (int c = 1; c <= NoCells; ++c) {
        // A wrong total on purpose: index 0 is the sum over the sizes, and the writer must replace
        // it before writing. Cell 1 gets 0.1 + 0.2 = 0.3, both in memory and in the file.
        Cconc[0][c] = 99;
        Cconc[1][c] = 0.1 * c;
        Cconc[2][c] = 0.2 * c;
    }
    EXPECT_EQ(writeCon2res(), 0);
    EXPECT_EQ(StatusText.get(), "have written 'con2res' file ");
    EXPECT_NEAR(Cconc[0][1], 0.3, 1e-15);
    const std::string text = readFile("con2res.new");
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "3 2\n");
    const auto rows = rowsOf(text);
    // One header line with the cell and size counts, then one line for each of the three cells.
    ASSERT_EQ(rows.size(), 4u);
    expectRow(rows[1], (std::vector<double>{0.3, 0.1, 0.2}));

    copyFile("con2res.new", "con2res");
    // Cconc_old is overwritten as well, since the reader has to fill both time levels in a
    // transient run.
    for (int m = 0; m <= nfractions; ++m)
        for (int c = 1; c <= NoCells; ++c) Cconc[m][c] = Cconc_old[m][c] = -1;
    Fint(50) = 0;
    Fint(37) = 1;
    Fint(306) = 1;
    EXPECT_EQ(readCompresFiles(), 0);
    EXPECT_EQ(StatusText.get(), "have read 'con2res' file ");
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_NEAR(Cconc[0][c], 0.3 * c, 1e-6) << c;
        EXPECT_NEAR(Cconc[2][c], 0.2 * c, 1e-6) << c;
        EXPECT_NEAR(Cconc_old[1][c], 0.1 * c, 1e-6) << c;
    }
}

TEST_F(RestartFiles, Con2resOfAnotherGridEndsTheRun) {
    buildLine(3);
    writeFile("con2res", "2 2\n1 2 3 \n4 5 6 \n");
    Fint(37) = 1;
    Fint(50) = 0;
    // The reading runs in a child process, so its exit does not end the test. The counts of this
    // process stay as they were, and the log the child wrote is examined afterwards.
    EXPECT_EXIT(readCompresFiles(), ExitedWithCode(exitStatus(-1)), "");
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Error reading con2res file\ncon2res: No. cells = 2, no. sizes = 2\n"
                               "Unstruc/control file: No. cells = 3, no. sizes = 2\n"))
        << text;
}

TEST_F(RestartFiles, ShortFilesAreReadAsFarAsTheyGoWithAWarning) {
    buildLine(3);
    // The third line holds one of its two values, so cell 3 does not count as read and the warning
    // says 2 of 3. In con2res below, the header promises three cells and one follows.
    writeFile("compres", "1 2 \n3 4 \n5 \n");
    writeFile("con2res", "3 2\n1 2 3 \n");
    Fint(37) = 1;
    Fint(306) = 1;
    // Emptied here so that the last check can tell a status set by the reader from one left by an
    // earlier step.
    StatusText.set("");
    EXPECT_EQ(readCompresFiles(), 0);
    EXPECT_DOUBLE_EQ(Cwq[1][2], 4);
    // The third value of a con2res line belongs to size 2, because the sum over the sizes comes
    // first.
    EXPECT_DOUBLE_EQ(Cconc[2][1], 3);
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Warning: 'compres' holds values for 2 of 3 cells\n")) << text;
    EXPECT_TRUE(contains(text, "Warning: 'con2res' holds values for 1 of 3 cells\n")) << text;
    EXPECT_EQ(StatusText.get(), "");  // "have read" only for a complete file
}

// A value typed with a decimal comma, a slash, a sign or a letter inside or
// right after its digits would continue the run from another state: the file
// is refused with its line and text, as a file of the wrong size is (-1).
// Whole numbers in any form read as typed, also with Windows line ends.
TEST_F(RestartFiles, AValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    // Each entry places one '@' where a typed text is substituted, both in the file and in the
    // line expected in the log. `real` separates the concentration values from the integer counts,
    // for which "nan" and "inf" are refused like other text.
    const struct {
        const char* file;
        const char* content;  // '@' on the line
        int line;
        const char* lineText;
        bool real;
    } files[] = {
        {"compres", "1 2 \n3 @", 2, "3 @", true},  // the last value of the file
        {"con2res", "3 2\n1 @ 3 \n4 5 6 \n7 8 9 \n", 2, "1 @ 3", true},
        {"con2res", "3 @\n1 2 3 \n4 5 6 \n7 8 9 \n", 1, "3 @", false},  // the counts
    };
    std::vector<NotWhollyANumber> typed = notWhollyNumbers();
    for (const auto& f : files) {
        for (const NotWhollyANumber& v : typed) {
            // The writers leave a value that is not finite as "nan" or "inf",
            // and it reads back as written.
            if (f.real && v.notFinite) continue;
            const std::string line = typedInto(f.lineText, v.typed);
            SCOPED_TRACE(std::string(f.file) + ": " + line);
            resetCaseState();
            buildLine(3);
            Fint(37) = 1;
            Fint(306) = 1;
            // Both files are removed so that the one under test is the only one present. The
            // absent file is merely reported and does not end the run before the damaged one is
            // reached.
            std::remove("compres");
            std::remove("con2res");
            writeFile(f.file, typedInto(f.content, v.typed));
            // Emptied just before the run, so that the last line of the log belongs to this case
            // and not to the one before.
            logTruncate();
            EXPECT_EXIT(readCompresFiles(), ExitedWithCode(exitStatus(-1)), "");
            const std::string last = lastLineOf(log());
            // rfind with start position 0 returns 0 exactly when the text begins with the expected
            // refusal, so the log line may continue after it.
            EXPECT_EQ(last.rfind(refusalLine(f.file, f.line, line, v), 0), 0u) << log();
            if (f.real) {
                EXPECT_TRUE(contains(last, v.says)) << last;
            }
        }
    }
    for (const WholeNumber& v : wholeNumbers()) {
        SCOPED_TRACE(v.typed);
        resetCaseState();
        buildLine(3);
        Fint(37) = 1;
        Fint(306) = 1;
        // The typed number is the second value of the second line, followed directly by a carriage
        // return in compres and by a space in con2res. The header "+3 2" checks that a count may
        // carry a plus sign as well.
        writeFile("compres", typedInto("1 2 \r\n3 @\r\n5 6 \r\n", v.typed));
        writeFile("con2res", typedInto("+3 2\r\n1 @ 3 \r\n4 5 6 \r\n7 8 9 \r\n", v.typed));
        EXPECT_EQ(readCompresFiles(), 0);
        EXPECT_EQ(Cwq[1][2], v.value);
        EXPECT_EQ(Cwq[0][3], 5.0);
        EXPECT_EQ(Cconc[1][1], v.value);
        // The last value of the last line, in the old time level: the whole file was read and
        // copied to Cconc_old.
        EXPECT_EQ(Cconc_old[2][3], 9.0);
        EXPECT_FALSE(contains(log(), "Warning")) << log();
    }
}

// What the writers leave reads back to the bit: every digit con2res writes,
// and the seven digits of compres as formatted input reads them, including
// the values that are not finite.
TEST_F(RestartFiles, WrittenFilesReadBackToTheBit) {
    buildLine(4);
    // Includes thirds, very large and very small magnitudes and a negative zero, values for which
    // a lost digit or sign shows up in a comparison of the bytes.
    const double values[] = {0.1, -2.5e-7, 1.0 / 3.0, 6.02214076e23, 0.0, -0.0, 1e-300, 123456.789};
    int k = 0;
    // k advances with every value, so the four cells and two constituents use all eight entries.
    // Cell 2, constituent 1 has k = 3 and gets 6.02214076e23 * 3.
    for (int c = 1; c <= NoCells; ++c)
        for (int m = 0; m < 2; ++m, ++k) Cwq[m][c] = values[k % 8] * (c + m);
    Cwq[1][4] = std::nan("");
    Cwq[0][4] = -HUGE_VAL;
    for (int c = 1; c <= NoCells; ++c)
        for (int m = 1; m <= 2; ++m) Cconc[m][c] = values[(c + m) % 8] / (m + 0.7);
    ASSERT_EQ(writeCompres(), 0);
    ASSERT_EQ(writeCon2res(), 0);
    copyFile("con2res.new", "con2res");
    // compres keeps fewer digits than a double holds, so the values in memory cannot serve as the
    // expectation. The file is parsed here by fscanf, and the reader must arrive at the same bits.
    std::vector<double> compresAsFormatted;
    std::FILE* f = std::fopen("compres", "r");
    ASSERT_NE(f, nullptr);
    for (double v; std::fscanf(f, "%le ", &v) == 1;) compresAsFormatted.push_back(v);
    std::fclose(f);
    // Eight values means that fscanf also accepted the "nan" and the infinity; it would have
    // stopped early otherwise.
    ASSERT_EQ(compresAsFormatted.size(), 8u);
    std::vector<double> con2res[3];
    // Taken after writeCon2res(), which sets the sum at index 0. Cells start at 1, so cell c is
    // found at position c - 1.
    for (int m = 0; m <= 2; ++m) con2res[m].assign(Cconc[m] + 1, Cconc[m] + 1 + NoCells);
    // There are three concentration indices but two constituents, so m = 2 falls back to
    // constituent 0 to stay within the rows of Cwq.
    for (int c = 1; c <= NoCells; ++c)
        for (int m = 0; m <= 2; ++m) Cwq[m < 2 ? m : 0][c] = Cconc[m][c] = 7;
    Fint(37) = 1;
    Fint(306) = 1;
    EXPECT_EQ(readCompresFiles(), 0);
    for (int c = 1; c <= NoCells; ++c)
        for (int m = 0; m < 2; ++m) {
            const double expected = compresAsFormatted[2 * (c - 1) + m];
            // A NaN has many bit patterns, and two parsers need not choose the same one, so it is
            // tested by kind. For the other values memcmp also tells -0.0 from 0.0, which == does
            // not.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(Cwq[m][c]));
            else
                EXPECT_EQ(std::memcmp(&Cwq[m][c], &expected, sizeof expected), 0) << c << " " << m;
        }
    for (int c = 1; c <= NoCells; ++c)
        for (int m = 0; m <= 2; ++m) {
            EXPECT_EQ(std::memcmp(&Cconc[m][c], &con2res[m][c - 1], sizeof(double)), 0) << c << " " << m;
            EXPECT_EQ(std::memcmp(&Cconc_old[m][c], &con2res[m][c - 1], sizeof(double)), 0) << c << " " << m;
        }
}

TEST_F(RestartFiles, MissingFilesAreReportedAndTheReadingGoesOn) {
    buildLine(3);
    Fint(37) = 1;
    Fint(306) = 1;
    // The files are tried in the order compres, con2res, fracres, and StatusText keeps the last
    // message. With both of the first two missing that is the one about con2res; with F 37 at 0
    // that step is skipped and the compres message remains.
    EXPECT_EQ(readCompresFiles(), 0);
    EXPECT_EQ(StatusText.get(), "have not used file 'con2res' ");
    Fint(37) = 0;
    EXPECT_EQ(readCompresFiles(), 0);
    EXPECT_EQ(StatusText.get(), "could not open 'compres' file ");
    Fint(306) = 0;
    // Unlike the two files before it, a missing fracres gives a nonzero result, and CompresRead
    // stays 0.
    EXPECT_EQ(readCompresFiles(), 2);
    EXPECT_EQ(StatusText.get(), "cannot open file fracres ");
    EXPECT_EQ(CompresRead, 0);
}

TEST_F(RestartFiles, WritersThatCannotCreateTheirFile) {
    buildLine(2);
    // A directory of the same name makes opening the file for writing fail, whatever the user's
    // permissions are.
    std::filesystem::create_directory("compres");
    std::filesystem::create_directory("con2res.new");
    EXPECT_EQ(writeCompres(), 1);
    EXPECT_EQ(StatusText.get(), "cannot open file 'compres' ");
    EXPECT_EQ(writeCon2res(), 1);
    EXPECT_EQ(StatusText.get(), "cannot open file 'con2res.new' ");
    std::filesystem::create_directory("fracres.new");
    // The fraction writer ends the run where the other two return 1, hence the child process.
    EXPECT_EXIT(writeFracres(1), ExitedWithCode(exitStatus(-3)), "");
}

TEST_F(RestartFiles, NumberedAndPartitionNames) {
    struct Case {
        const char* name;
        int p9, p10, p15, f308;
        int (*write)();
        const char* present;  // a file of the series that exists already
        const char* expected;
    };
    // A numbered series takes the first free number: with "con2res.000" present the next file is
    // "con2res.001". A partition number from F 308 is put before the counter, as in
    // "fracres.mpi3.00000.new".
    const Case cases[] = {
        {"compres P 9", 1, 0, 0, 0, writeCompres, "compres.000", "compres.001"},
        {"con2res", 0, 0, 0, 0, writeCon2res, nullptr, "con2res.new"},
        {"con2res P 9", 5, 0, 0, 0, writeCon2res, "con2res.000", "con2res.001"},
        {"con2res partition", 0, 0, 0, 2, writeCon2res, nullptr, "con2res.mpi2.new"},
        {"con2res P 9 partition", 1, 0, 0, 2, writeCon2res, nullptr, "con2res.mpi2.000"},
        {"fracres", 0, 0, 0, 0, writeFracresEntry, nullptr, "fracres.new"},
        {"fracres P 10", 0, 1, 0, 0, writeFracresEntry, "fracres_00000.new", "fracres_00001.new"},
        {"fracres P 15 partition", 0, 0, 3, 3, writeFracresEntry, nullptr, "fracres.mpi3.00000.new"},
        {"fracres partition", 0, 0, 0, 3, writeFracresEntry, nullptr, "fracres.mpi3.new"},
    };
    buildLine(2);
    for (const Case& c : cases) {
        Pint(9) = c.p9;
        Pint(10) = c.p10;
        Pint(15) = c.p15;
        Fint(308) = c.f308;
        // An empty file is enough, as the writer looks only for the name. It also lets the size
        // check below tell a freshly written file from a placeholder.
        if (c.present) writeFile(c.present, "");
        EXPECT_EQ(c.write(), 0) << c.name;
        EXPECT_TRUE(fileExists(c.expected)) << c.name;
        EXPECT_FALSE(readFile(c.expected).empty()) << c.name;
    }
}

TEST_F(RestartFiles, TwoLayerFractionFileReadsBack) {
    buildLine(3);
    Fint(37) = 1;
    fillLayers();
    writeFracres(1);
    const auto rows = rowsOf(readFile("fracres.new"));
    const BlockRecord& block = BlockTable[1];
    // The two-layer format has one line for each grid point from istart to iend and jstart to
    // jend, without edge lines.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>((block.iend - block.istart + 1) * (block.jend - block.jstart + 1)));
    // i, j, then layer 1 and layer 0.
    const int b = pointbed[block.istart][block.jstart];
    expectRow(rows[0], (std::vector<double>{double(block.istart), double(block.jstart), BSedDistrib[1][0][b],
                                            BSedDistrib[1][1][b], BSedDistrib[1][2][b], BSedDistrib[0][0][b],
                                            BSedDistrib[0][1][b], BSedDistrib[0][2][b]}));

    // Layer values are saved in the order cell, layer, m, and the check below walks the same order
    // with `at`. The loops must stay alike.
    std::vector<double> saved;
    for (int c = 1; c <= NoBedCells; ++c)
        for (int layer = 0; layer <= 1; ++layer)
            for (int m = 0; m <= 2; ++m) saved.push_back(BSedDistrib[layer][m][c]);
    copyFile("fracres.new", "fracres");
    clearLayers();
    EXPECT_EQ(readFractions(), 0);
    EXPECT_EQ(CompresRead, 1);
    std::size_t at = 0;
    for (int c = 1; c <= NoBedCells; ++c)
        for (int layer = 0; layer <= 1; ++layer)
            for (int m = 0; m <= 2; ++m) EXPECT_NEAR(BSedDistrib[layer][m][c], saved[at++], 1e-6) << c << " " << layer;
}

TEST_F(RestartFiles, MultiLayerFractionFileReadsBackOverTheEdgeLines) {
    buildLine(3, 4);
    Fint(37) = 3;
    fillLayers();
    // Bed cell 0 stands for the edge points and holds no valid layers.
    for (int layer = 0; layer <= 4; ++layer) BSedDistrib[layer][1][0] = 0.7;
    // For cell 0 the fractions of layer 0 now sum to 0.7 + 0.9 = 1.6. The writer still puts out
    // the edge lines, and the reader has to pass over them without failing its check of the sums.
    writeFracres(1);
    const BlockRecord& block = BlockTable[1];
    const auto rows = rowsOf(readFile("fracres.new"));
    // The multi-layer format starts one point before the block in both directions, so each range
    // is one longer than in the two-layer file.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>((block.iend - block.istart + 2) * (block.jend - block.jstart + 2)));
    EXPECT_EQ(rows[0][0], block.istart - 1);
    // The numbers i and j, then a thickness and two fractions for each of the four layers: 14
    // values.
    EXPECT_EQ(rows[0].size(), 2u + 4 * 3);

    std::vector<double> saved;
    for (int c = 1; c <= NoBedCells; ++c)
        for (int layer = 0; layer < 4; ++layer)
            for (int m = 0; m <= 2; ++m) saved.push_back(BSedDistrib[layer][m][c]);
    copyFile("fracres.new", "fracres");
    clearLayers();
    EXPECT_EQ(readFractions(), 0);
    std::size_t at = 0;
    for (int c = 1; c <= NoBedCells; ++c)
        for (int layer = 0; layer < 4; ++layer)
            for (int m = 0; m <= 2; ++m) EXPECT_NEAR(BSedDistrib[layer][m][c], saved[at++], 1e-6) << c << " " << layer;
    EXPECT_EQ(BSedDistrib[0][1][0], -9);  // the edge lines were not stored
}

// Records after the grid blocks have no columns: the depth-averaged layer
// (kind 1, F 68 1 and 3) and the multigrid levels (kind 2). Their ranges
// (0 here, as the layer's) wrote a line of column 0 0, which the reader
// refuses with an error line in every continued run.
struct AppendedRecord {
    // The layer count must suit the format chosen by F 37: 2 with F 37 = 1, and 4 with F 37 = 3
    // here.
    int f37, layers, kind;
};

class FractionFileBlocks : public RestartFiles, public ::testing::WithParamInterface<AppendedRecord> {};

TEST_P(FractionFileBlocks, HoldTheGridBlocksOnly) {
    const AppendedRecord c = GetParam();
    buildLine(3, c.layers);
    Fint(37) = c.f37;
    fillLayers();
    writeFracres(1);
    // The file written before the record is appended is the reference; the second one must match
    // it byte for byte.
    const std::string alone = readFile("fracres.new");
    BlockRecord& appended = BlockTable[NoBlocks + 1];
    // The slot after the last block is reset to a default record before its kind is set, and the
    // writer can reach it once NoBlocks is raised.
    appended = BlockRecord();
    appended.kind = c.kind;
    NoBlocks += 1;
    writeFracres(1);
    EXPECT_EQ(readFile("fracres.new"), alone);
    copyFile("fracres.new", "fracres");
    EXPECT_EQ(readFractions(), 0);
    EXPECT_FALSE(std::strstr(log().c_str(), "outside the grid")) << log();
}

INSTANTIATE_TEST_SUITE_P(Kinds, FractionFileBlocks,
                         ::testing::Values(AppendedRecord{1, 2, 1}, AppendedRecord{1, 2, 2}, AppendedRecord{3, 4, 1}),
                         [](const ::testing::TestParamInfo<AppendedRecord>& info) {
                             // Test names must be unique within the suite. They are built from F
                             // 37 and the kind, so a further case that differs only in its layer
                             // count would clash.
                             return std::string(info.param.f37 == 3 ? "MultiLayer" : "TwoLayer") + "Kind" +
                                    std::to_string(info.param.kind);
                         });

TEST_F(RestartFiles, InitialDistributionFillsEveryLayer) {
    buildLine(2, 3);
    Fint(37) = 2;
    Fint(443) = 1;
    Freal(106) = 0.3;
    Fletter(1) = 'D';
    Diameter[1] = 0.001;
    Diameter[2] = 0.004;
    const BlockRecord& block = BlockTable[1];
    // The rock lies above the bed around the last column: no erodible depth there.
    for (int j = 0; j <= nj + 1; ++j) Surfaces[3][block.iend][j] = 5;
    std::string text;
    // With F 443 = 1 a line holds i, j and the fractions, without thicknesses. The sum 0.99995 is
    // accepted and divided out, so 0.5 is stored as 0.5 / 0.99995 = 0.500025.
    for (int i = block.istart; i <= block.iend; ++i) text += std::to_string(i) + " 2 0.5 0.49995\n";
    writeFile("fracres", text);
    clearLayers();
    EXPECT_EQ(readFractions(), 0);
    for (int i = block.istart; i <= block.iend; ++i) {
        const int b = pointbed[i][2];
        for (int layer = 0; layer < 3; ++layer) {
            EXPECT_NEAR(BSedDistrib[layer][1][b], 0.5 / 0.99995, 1e-12) << i;
            EXPECT_NEAR(BSedDistrib[layer][2][b], 0.49995 / 0.99995, 1e-12) << i;
        }
    }
    // First column: bed 0, rock -1.015 on average: D = 1.015, A = F 106.
    const int first = pointbed[block.istart][2];
    EXPECT_NEAR(BSedDistrib[1][0][first], 0.3, 1e-12);
    EXPECT_NEAR(BSedDistrib[0][0][first], 1.015 - 0.3, 1e-12);
    const int last = pointbed[block.iend][2];
    // Where the rock is above the bed both thicknesses are 0 and not negative, although the
    // fractions are still filled in.
    EXPECT_EQ(BSedDistrib[1][0][last], 0);
    EXPECT_EQ(BSedDistrib[0][0][last], 0);
    const std::string report = log();
    EXPECT_TRUE(contains(report, "Computed grain size distribution from fracres file: \n1 0.500025 0.001000\n"
                                 "2 0.499975 0.004000\n"))
        << report;
}

TEST_F(RestartFiles, FractionSumsOutsideTheTolerance) {
    struct Case {
        const char* name;
        int f37, f134, f443;
        const char* values;  // after "2 2 "
        int exitCode;        // 0: accepted
        // `message` has two uses: a text to find in the log of a refused case, or a number to
        // compare for an accepted one. In the two-layer format the active layer, number 1, comes
        // first in `values`.
        const char* message; // accepted: the active layer's second fraction, as text
    };
    const Case cases[] = {
        {"two layers 1.0005", 1, 2, 0, "0.1 0.5 0.5005 0.2 0.5 0.5", 0, "0.5005"},
        // A run that empties a column's active layer writes it without fractions.
        {"two layers, active layer emptied", 1, 2, 0, "0 0 0 0.2 0.5 0.5", 0, "0"},
        {"two layers, no fractions in a layer that holds sand", 1, 2, 0, "0.1 0 0 0.2 0.5 0.5", -3,
         "Error in fracres, i=2,j=2, sum of fractions = 0.000000\n"},
        {"two layers, fractions of no sum in an empty layer", 1, 2, 0, "0 0.5 -0.5 0.2 0.5 0.5", -3,
         "Error in fracres, i=2,j=2, sum of fractions = 0.000000\n"},
        {"multi layer, the middle layer emptied", 3, 3, 0, "0.1 0.5 0.5 0 0 0 0.2 0.5 0.5", 0, "0"},
        {"two layers 1.002", 1, 2, 0, "0.1 0.5 0.502 0.2 0.5 0.5", -3,
         "Error in fracres, i=2,j=2, sum of fractions = 1.002000\n"},
        {"two layers, layer 0 0.99", 1, 2, 0, "0.1 0.5 0.5 0.2 0.5 0.49", -3,
         "Error in fracres, i=2,j=2, sum of fractions = 0.990000\n"},
        {"multi layer 1.002", 3, 3, 0, "0.1 0.5 0.5 0.1 0.5 0.502 0.2 0.5 0.5", -3,
         "Error in fracres, i=2,j=2, layer 1, sum of fractions = 1.002000\n"},
        {"initial 1.0002", 1, 2, 1, "0.5 0.5002", -3, "Error in fracres, i=2,j=2, sum of fractions = 1.000200\n"},
    };
    for (const Case& c : cases) {
        // Accepted cases read in this process and leave their parameters and arrays behind, so
        // each case starts from a fresh state and grid.
        resetCaseState();
        buildLine(2, c.f134);
        Fint(37) = c.f37;
        Fint(443) = c.f443;
        writeFile("fracres", std::string("2 2 ") + c.values + "\n");
        if (c.exitCode == 0) {
            EXPECT_EQ(readFractions(), 0) << c.name;
            // The fraction is kept as written: 0.5005 stays 0.5005 although the sum is 1.0005,
            // unlike the initial distribution, which is scaled to a sum of 1.
            EXPECT_NEAR(BSedDistrib[1][2][pointbed[2][2]], std::stod(c.message), 1e-12) << c.name;
            EXPECT_NEAR(BSedDistrib[0][2][pointbed[2][2]], 0.5, 1e-12) << c.name;
            continue;
        }
        EXPECT_EXIT(readFractions(), ExitedWithCode(exitStatus(c.exitCode)), "") << c.name;
        const std::string text = log();
        EXPECT_TRUE(contains(text, c.message)) << c.name << "\n" << text;
    }
}

TEST_F(RestartFiles, FractionLinesOutsideTheGridStopTheReading) {
    struct Case {
        const char* name;
        const char* badLine;
    };
    const Case cases[] = {
        {"i = ni + 2", "7 2"}, {"j = nj + 2", "2 5"}, {"negative i", "-1 2"}, {"j = 0", "2 0"},
    };
    for (const Case& c : cases) {
        resetCaseState();
        buildLine(3);
        // The bad columns below rest on these limits. With ni = 5 and nj = 3 the reader accepts i
        // from 1 to 6 and j from 1 to 4, so 7 and 5 are the first numbers beyond them.
        ASSERT_EQ(ni, 5);
        ASSERT_EQ(nj, 3);
        Fint(37) = 1;
        clearLayers();
        // The layer values of the middle line are valid, so its column number is the sole reason
        // to stop there.
        writeFile("fracres", std::string("2 2 0.1 0.5 0.5 0.2 0.5 0.5\n") + c.badLine +
                                 " 0.1 0.5 0.5 0.2 0.5 0.5\n3 2 0.1 0.5 0.5 0.2 0.5 0.5\n");
        logTruncate();
        // The reader returns 88 here and does not end the run, so the test can look at the arrays
        // in this process.
        EXPECT_EQ(readFractions(), 88) << c.name;
        EXPECT_DOUBLE_EQ(BSedDistrib[0][0][pointbed[2][2]], 0.2) << c.name;  // read before the bad line
        EXPECT_EQ(BSedDistrib[0][0][pointbed[3][2]], -9) << c.name;          // after it
        EXPECT_TRUE(contains(log(), std::string("Error in fracres, line 2: column ") + c.badLine +
                                        " is outside the grid (i 1 to 6, j 1 to 4)"))
            << c.name << "\n" << log();
    }
}

// A record the reader cannot use stops the run at once, named by its line,
// instead of ending the reading there and failing the fraction sums later.
TEST_F(RestartFiles, DamagedFractionRecordEndsTheRunNamingItsLine) {
    const std::string good = "2 2 0.1 0.5 0.5 0.2 0.5 0.5\n";
    struct Case {
        const char* name;
        // A std::string because the contents are joined at run time; a plain pointer to the joined
        // text would dangle once the table is built.
        std::string file;
        const char* message;
    };
    const Case cases[] = {
        {"last record cut short", good + "\n3 2 0.1 0.5 0.5 0.2\n", "Error in fracres, line 3: column 3 2 is short of a value"},
        {"a word for a value", good + "3 2 0.1 0.5 half 0.2 0.5 0.5\n",
         "Error in fracres, line 2: column 3 2 is short of a value, or value 3 of its layer is not a number"},
        {"nan fraction", good + "3 2 0.1 nan 0.5 0.2 0.5 0.5\n", "Error in fracres, line 2: column 3 2"},
        {"text for the column", good + "end of file\n", "Error in fracres, line 2: the column numbers i and j are not two integers"},
        {"bad sum", good + good + "3 2 0.1 0.5 0.6 0.2 0.5 0.5\n",
         "Error in fracres, i=3,j=2, sum of fractions = 1.100000\nLine 3 of the file fracres\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        buildLine(3);
        Fint(37) = 1;
        writeFile("fracres", c.file);
        logTruncate();
        EXPECT_EXIT(readFractions(), ExitedWithCode(exitStatus(-3)), "");
        EXPECT_TRUE(contains(log(), c.message)) << log();
    }
}

}  // namespace restart_files_test
}  // namespace
