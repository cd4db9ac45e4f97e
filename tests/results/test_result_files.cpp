// The result file and the bed-result file: formats, names, round trips, and
// the reader's answers to missing, short and damaged files.
#include "results/results_fixture.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/params_f3.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "core/results/result_files.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using ::testing::ExitedWithCode;
namespace fs = std::filesystem;

// A name that cannot be opened for writing: a directory of that name.
void block(const std::string& name) { fs::create_directory(name); }

// A name that cannot be opened for reading (so the series takes it) nor created.
void blockNumbered(const std::string& name) { ASSERT_TRUE(makeUnopenableName(name)); }

// A snapshot of the flow arrays taken before the case state is reset, so that a later read can be
// compared with what was written. The vectors are indexed by the same cell and face numbers as the
// arrays they copy.
struct FlowCopy {
    std::vector<double> u, v, w, k, e, p, flux;
};

FlowCopy copyFlow() {
    FlowCopy s;
    // The loop starts at 0 and ends at NoCells itself, so written.u[c] is the value of cell c with
    // no shift, and the raw round trip can also compare element 0. Starting at 1 would move the
    // indices by one and make the comparisons pair different cells.
    for (int c = 0; c <= NoCells; ++c) {
        s.u.push_back(Cxvel[c]);
        s.v.push_back(Cyvel[c]);
        s.w.push_back(Czvel[c]);
        s.k.push_back(Ckinen[c]);
        s.e.push_back(Cepsilon[c]);
        s.p.push_back(Cpres[c]);
    }
    for (int f = 0; f <= NoSurfaces; ++f) s.flux.push_back(Fflux[f]);
    return s;
}

// Equal to the nine significant digits of "%14.8e".
::testing::AssertionResult samePrinted(double read, double written) {
    // Nine significant digits mean eight decimals after the leading digit, so rounding moves a
    // value by at most half a unit of the eighth decimal: for 1.0 that is 5e-9, and for larger
    // leading digits it is relatively less. For a written 0 the bound shrinks to 1e-300, so a read
    // value must be zero for practical purposes. A NaN fails the comparison and is reported as a
    // failure.
    if (std::fabs(read - written) <= 5e-9 * std::fabs(written) + 1e-300) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << read << " vs " << written;
}

}  // namespace

using ResultFile = ResultsTest;

// Compares the whole file with a literal text, so a change of a width, a blank or the order of the
// head lines shows up here. The fields get simple multiples of the cell number, with another
// factor for each column, so two swapped columns cannot pass.
TEST_F(ResultFile, TextFormatOnTheSmallBox) {
    build();
    MaxDepth = 1.25;
    stimet = 12.5;
    Iter = 7;
    for (int m = 1; m <= 6; ++m) MaxResidual[m] = 0.1 * m;
    Freal(16) = 0.05;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.1 * c;
        Cyvel[c] = -0.02 * c;
        Czvel[c] = 0.001 * c;
        Ckinen[c] = 1.5e-4 * c;
        Cepsilon[c] = 2.5e-6 * c;
        // The factor 9810/3 gives 3270 for cell 1 and 26160 for cell 8, which print without
        // rounding in the last column of the expected text.
        Cpres[c] = 9810.0 * c / 3.0;
    }
    // The fluxes run through negative values, zero and positive values: face 1 gives 0.25 - 1 =
    // -0.75, face 4 exactly 0, face 36 gives 8. The zero has to print without a minus sign.
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.25 * f - 1.0;
    writeResult();
    // The fingerprint is computed by the call, so this text fixes the place and form of the line
    // and not the number itself. The counts of the U line follow from the box of 2 x 2 x 2 cells:
    // 3 x 3 x 3 = 27 points, 8 cells, and 12 faces in each of three directions, 36 together.
    std::string golden =
        " 12.500000 seconds\n"
        "Results, iter = 7\n"
        "Residuals: 0.100000 0.200000 0.300000 0.400000 0.500000 0.600000\n"
        "Roughness : 0.050000\n"
        "MaxDepth : 1.25\n"
        "Driver 68 : 0\n"
        "Outcome : no flow computed\n"
        "Grid : " +
        std::to_string(gridFingerprint(8, 36, 1)) +
        "\n"
        "U 27 8 36 1 0 0\n"
        " i     u     v     w     k    e     p\n"
        "C 1 1.00000000e-01 -2.00000000e-02 1.00000000e-03 1.50000000e-04 2.50000000e-06 3.27000000e+03\n"
        "C 2 2.00000000e-01 -4.00000000e-02 2.00000000e-03 3.00000000e-04 5.00000000e-06 6.54000000e+03\n"
        "C 3 3.00000000e-01 -6.00000000e-02 3.00000000e-03 4.50000000e-04 7.50000000e-06 9.81000000e+03\n"
        "C 4 4.00000000e-01 -8.00000000e-02 4.00000000e-03 6.00000000e-04 1.00000000e-05 1.30800000e+04\n"
        "C 5 5.00000000e-01 -1.00000000e-01 5.00000000e-03 7.50000000e-04 1.25000000e-05 1.63500000e+04\n"
        "C 6 6.00000000e-01 -1.20000000e-01 6.00000000e-03 9.00000000e-04 1.50000000e-05 1.96200000e+04\n"
        "C 7 7.00000000e-01 -1.40000000e-01 7.00000000e-03 1.05000000e-03 1.75000000e-05 2.28900000e+04\n"
        "C 8 8.00000000e-01 -1.60000000e-01 8.00000000e-03 1.20000000e-03 2.00000000e-05 2.61600000e+04\n"
        "F 1 -7.50000000e-01\nF 2 -5.00000000e-01\nF 3 -2.50000000e-01\nF 4 0.00000000e+00\n"
        "F 5 2.50000000e-01\nF 6 5.00000000e-01\nF 7 7.50000000e-01\nF 8 1.00000000e+00\n"
        "F 9 1.25000000e+00\nF 10 1.50000000e+00\nF 11 1.75000000e+00\nF 12 2.00000000e+00\n"
        "F 13 2.25000000e+00\nF 14 2.50000000e+00\nF 15 2.75000000e+00\nF 16 3.00000000e+00\n"
        "F 17 3.25000000e+00\nF 18 3.50000000e+00\nF 19 3.75000000e+00\nF 20 4.00000000e+00\n"
        "F 21 4.25000000e+00\nF 22 4.50000000e+00\nF 23 4.75000000e+00\nF 24 5.00000000e+00\n"
        "F 25 5.25000000e+00\nF 26 5.50000000e+00\nF 27 5.75000000e+00\nF 28 6.00000000e+00\n"
        "F 29 6.25000000e+00\nF 30 6.50000000e+00\nF 31 6.75000000e+00\nF 32 7.00000000e+00\n"
        "F 33 7.25000000e+00\nF 34 7.50000000e+00\nF 35 7.75000000e+00\nF 36 8.00000000e+00\n";
    EXPECT_EQ(readFile("result.end"), golden);

    // The U line carries the counts of the grid as generated, not the current ones.
    NoCellsGenerated = 6;
    // The generated counts are set below those of the arrays, 6 of 8 cells and 30 of 36 faces, so
    // the C and F records must stop at them as well and agree with the U line. The last three
    // numbers differ from each other (2, 1, 3), which fixes their order: blocks, block
    // connections, connections.
    NoSurfacesGenerated = 30;
    NoBlocksGenerated = 2;
    NoBlockConnectionsGenerated = 1;
    NoConnectionsGenerated = 3;
    writeResult();
    const std::string text = readFile("result.end");
    EXPECT_TRUE(contains(text, "\nU 27 6 30 2 1 3\n"));
    EXPECT_EQ(countOf(text, "\nC "), 6);
    EXPECT_EQ(countOf(text, "\nF "), 30);
}

// Both directions run while the comma locale is active: the writer must still print a point, and
// the reader must still take one.
TEST_F(ResultFile, DecimalPointStaysAPointUnderACommaLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the pointer that setlocale returns may be overwritten by the next
    // call of setlocale, and that call comes a few lines below.
    const std::string saved = previous ? previous : "C";
    const char* comma = nullptr;
    // Locale names differ between systems, so several are tried. A failed setlocale returns null
    // and leaves the locale as it was, so the skip below needs no restoring.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "nb_NO.UTF-8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
    build();
    stimet = 1.5;
    writeResult();
    writeFile("result", readFile("result.end"));
    readres();
    // The locale belongs to the whole process, so it is put back before the checks. Later tests
    // would otherwise run with a decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(readFile("result.end").substr(0, 18), " 1.500000 seconds\n");
    EXPECT_EQ(FlowInitialized, 1);
    // The value is about -0.4714, printed as -4.714...e-01. A reader that expected a comma would
    // stop at the point and get -4, far outside the tolerance.
    EXPECT_TRUE(samePrinted(Cxvel[3], 0.7 * std::sin(3.9) + 0.01));
}

// Writes a result, clears the state, builds the grid again and reads the text back. It also checks
// what the reader derives from the read values: the two gamma arrays, the old-value arrays, the
// status texts and the flags.
TEST_F(ResultFile, TextRoundTripIntoAFreshState) {
    Freal(17) = 1;  // transient: the old-value arrays exist
    Freal(88) = 0.5;
    Freal(72) = 0.001;
    Freal(34) = 0.002;
    build();
    writeResult();
    const FlowCopy written = copyFlow();
    const std::string file = readFile("result.end");

    // The reset takes the parameters with it, so the same four F values are set again. F 17 comes
    // before the grid is built, in the same order as for the writer, because the old-value arrays
    // depend on it. The file text was copied to memory first and is put under the name that the
    // reader opens.
    resetCaseState();
    Freal(17) = 1;
    Freal(88) = 0.5;
    Freal(72) = 0.001;
    Freal(34) = 0.002;
    buildBoxGrid(spec_);
    writeFile("result", file);
    readres();

    for (int c = 1; c <= NoCells; ++c) {
        SCOPED_TRACE("cell " + std::to_string(c));
        EXPECT_TRUE(samePrinted(Cxvel[c], written.u[c]));
        EXPECT_TRUE(samePrinted(Cyvel[c], written.v[c]));
        EXPECT_TRUE(samePrinted(Czvel[c], written.w[c]));
        EXPECT_TRUE(samePrinted(Ckinen[c], written.k[c]));
        EXPECT_TRUE(samePrinted(Cepsilon[c], written.e[c]));
        EXPECT_TRUE(samePrinted(Cpres[c], written.p[c]));
        const double k = Ckinen[c], e = Cepsilon[c];
        // The expected gamma is computed from the values just read, not from the written ones, so
        // it can be compared without the print tolerance. With k = 0.01 and e = 0.1 the first term
        // is 90 * 0.0001 / 0.1 = 0.09 and the sum 0.093; with k = 0.1 it would be 9.003 and is cut
        // to the F 88 value 0.5. The 1e-20 keeps the division defined where e is 0.
        const double gamma = std::min(0.5, 90 * k * k / (e + 1e-20) + 0.001 + 0.002);
        EXPECT_DOUBLE_EQ(Cgamma[c], gamma);
        EXPECT_DOUBLE_EQ(Cgammaz[c], gamma);
        // The old values must be the very numbers just read, so they are compared exactly. A
        // transient run then starts its first step with old and new values equal.
        EXPECT_EQ(Cxvel_old[c], Cxvel[c]);
        EXPECT_EQ(Cyvel_old[c], Cyvel[c]);
        EXPECT_EQ(Czvel_old[c], Czvel[c]);
        EXPECT_EQ(Pres_old[c], Cpres[c]);
        EXPECT_EQ(Ckinen_old[c], Ckinen[c]);
        EXPECT_EQ(Cepsilon_old[c], Cepsilon[c]);
    }
    // One cell reaches the F 88 ceiling.
    EXPECT_EQ(*std::max_element(Cgamma + 1, Cgamma + NoCells + 1), 0.5);
    // The fluxes have records of their own after the cells, so this also shows that the read went
    // on to the last face.
    for (int f = 1; f <= NoSurfaces; ++f) EXPECT_TRUE(samePrinted(Fflux[f], written.flux[f])) << "face " << f;

    const std::string text = log();
    EXPECT_TRUE(contains(text, "Have not used 'bedres' file\n In readres \n\n"));
    EXPECT_TRUE(contains(text, "Have read 8 cell values from result file\n"));
    EXPECT_EQ(StatusText.get(), " Have finished reading 'result': 8 cell values");
    EXPECT_EQ(ActivityText.get(), " Readres-reading results ");
    EXPECT_EQ(FlowInitialized, 1);
    EXPECT_EQ(ResultsRead, 1);
    EXPECT_EQ(ReadingFiles, 0);
}

// Records are placed by their number and not by their position: face 3 and cell 1 come before the
// U line, and cell 8 before cell 2. Most faces have no record at all, and the read still counts as
// finished with its 8 cells. F 308 selects the partitioned name.
TEST_F(ResultFile, RecordsInAnyOrderAndAPartitionedName) {
    build();
    Fint(308) = 2;
    writeFile("result.mpi2",
              "F 3 -3.5\nC 1 1 2 3 4 5 6\nU 27 8 36 1 0 0\nC 8 8 8 8 8 8 8\n"
              "C 2 2 2 2 2 2 2\nC 3 3 3 3 3 3 3\nC 4 4 4 4 4 4 4\nC 5 5 5 5 5 5 5\nC 6 6 6 6 6 6 6\n"
              "C 7 7 7 7 7 7 7\nF 36 2.0\n"
              "C 1 9 9 9 9 9 9\nF 36 3.0\n");  // after the last face: not read
    // A value that the file does not hold, so the 1 found after the read must come from the first
    // record of cell 1. The second record of that cell would give 9.
    Cxvel[1] = -1;
    readres();
    EXPECT_EQ(Cxvel[1], 1);
    // The six numbers of a C record go to u, v, w, k, e and p in that order, so the last one, 6,
    // is the pressure.
    EXPECT_EQ(Cpres[1], 6);
    EXPECT_EQ(Cxvel[8], 8);
    EXPECT_EQ(Fflux[3], -3.5);
    EXPECT_EQ(Fflux[36], 2.0);
    EXPECT_EQ(FlowInitialized, 1);
    EXPECT_TRUE(contains(log(), "Have read 8 cell values from result.mpi2 file\n"));
}

// Shows how the parameters combine into a file name and a format. F 257 and F 48 act apart from
// each other: with both set, the name comes from F 257 and the raw content from F 48. The
// partition suffix goes before the series number.
TEST_F(ResultFile, NamesAndModes) {
    struct Case {
        const char* name;
        void (*set)();
        // Two calls tell a fixed name from a series: a fixed name is overwritten and leaves one
        // file, while P 10 or P 15 leaves the numbers 0000 and 0001.
        std::vector<std::string> files;  // after two calls
        bool raw;
    };
    const Case cases[] = {
        {"default", [] {}, {"result.end"}, false},
        {"F 257 2", [] { Fint(257) = 2; }, {"result.csh"}, false},
        {"F 48 15", [] { Fint(48) = 15; }, {"resultb"}, true},
        {"F 257 2 and F 48 15", [] { Fint(257) = 2; Fint(48) = 15; }, {"result.csh"}, true},
        {"partition", [] { Fint(308) = 3; }, {"result.mpi3"}, false},
        {"P 10", [] { Pint(10) = 5; }, {"result.0000", "result.0001"}, false},
        {"P 15 raw", [] { Pint(15) = 1; Fint(48) = 15; }, {"result.0000", "result.0001"}, true},
        {"P 10 partition", [] { Pint(10) = 1; Fint(308) = 4; }, {"result.mpi4.0000", "result.mpi4.0001"}, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        resetCaseState();
        // Removes everything in the current directory, so the test must run in a directory of its
        // own. Files left by the case before would appear in the listing below or move the series
        // to a higher number.
        for (const fs::directory_entry& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        build();
        t.set();
        writeResult();
        writeResult();
        std::vector<std::string> files;
        for (const fs::directory_entry& e : fs::directory_iterator("."))
            if (e.path().filename().string().rfind("result", 0) == 0) files.push_back(e.path().filename().string());
        // A directory iterator gives the names in no fixed order, so they are sorted before they
        // are compared with the expected list.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, t.files);
        const std::string content = readFile(t.files[0]);
        // For this grid the values take 8 * (6 * 9 + 37) = 728 bytes, since the six cell arrays
        // and the flux array are stored with their element 0. The trailer comes on top of that and
        // starts with an eight-character mark.
        if (t.raw) {
            // The values, then the trailer that names their grid.
            EXPECT_EQ(content.size(), sizeof(double) * (6 * (NoCells + 1) + NoSurfaces + 1) + RawResultTrailer);
            EXPECT_EQ(content.substr(content.size() - RawResultTrailer, 8), "KOBRUGRD");
        } else {
            // A text file starts with the time: a blank, eight characters for 0.000000 and another
            // blank make the ten compared here.
            EXPECT_EQ(content.substr(0, 10), " 0.000000 ");
        }
    }
}

// The raw format stores the doubles themselves, so the vectors are compared for equality, without
// the tolerance that the text round trip needs.
TEST_F(ResultFile, RawRoundTripIsExact) {
    build();
    Fint(48) = 15;
    Cxvel[0] = 42;  // element 0 is part of every block
    writeResult();
    const FlowCopy written = copyFlow();
    const std::string file = readFile("resultb");

    resetCaseState();
    buildBoxGrid(spec_);
    // The reader picks the file by F 48 too. Without this line after the reset it would look for
    // the text file 'result'.
    Fint(48) = 15;
    writeFile("resultb", file);
    readres();
    // The same copy function serves both sides, so the comparison includes element 0 and its value
    // 42.
    const FlowCopy read = copyFlow();
    EXPECT_EQ(read.u, written.u);
    EXPECT_EQ(read.v, written.v);
    EXPECT_EQ(read.w, written.w);
    EXPECT_EQ(read.k, written.k);
    EXPECT_EQ(read.e, written.e);
    EXPECT_EQ(read.p, written.p);
    EXPECT_EQ(read.flux, written.flux);
    EXPECT_TRUE(contains(log(), "Have read 8 cell values from resultb file\n"));
    EXPECT_EQ(StatusText.get(), " Have finished reading 'resultb': 8 cell values") << "the file it read";
    EXPECT_EQ(FlowInitialized, 1);
    EXPECT_EQ(ResultsRead, 0);  // only a text result keeps the read inflow values
}

TEST_F(ResultFile, RawFileMissingOrShortEndsTheProgram) {
    build();
    Fint(48) = 15;
    // The statement runs in a child process, so the program's exit does not end the test, and
    // changes in memory do not reach it. The log can be checked afterwards because it is a file on
    // disk.
    EXPECT_EXIT(readres(), ExitedWithCode(exitStatus(-3)), "");
    EXPECT_TRUE(contains(log(), " cannot open file 'resultb' for reading "));

    writeResult();
    const std::string whole = readFile("resultb");
    writeFile("resultb", whole.substr(0, whole.size() - sizeof(double)));  // the flux block one value short
    EXPECT_EXIT(readres(), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_TRUE(contains(log(), "Error reading 'resultb' file\n"));
}

// A result of another grid is refused, naming the file and what differs, on
// the log's last line (a script's stderr): a text result by its counts or,
// where they are this grid's, by its line 'Grid :' (status 21 in a run); a
// raw 'resultb' by its size and its trailer (status 24). A file of an earlier
// version (no 'Grid :' line, no trailer) is read where it fits this grid.
// The last line says what to change: a result of this grid, or no letter R.
TEST_F(ResultFile, AResultOfAnotherGridIsRefusedWithItsNameAndWhatDiffers) {
    BoxGridShape larger = BoxGridShape2x2x2(), smaller = BoxGridShape2x2x2();
    larger.nx1 = 3;  // 12 cells against the reader's 8
    smaller.ny = 1;  // 4 cells
    // Replaces the text from the found words up to the end of their line and keeps the line break,
    // so an empty replacement leaves a blank line that the reader has to pass over. If the words
    // are not found it returns an empty string, which the caller treats as a failure, so a case
    // cannot run on an unedited file unnoticed.
    auto edited = [](std::string text, const char* from, const std::string& to) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) return std::string();
        const std::size_t end = text.find('\n', at);
        return text.replace(at, end - at, to);
    };
    struct Case {
        const char* name;
        bool raw;
        BoxGridShape writer;
        int change;         // 0 none, 1 another grid's mark, 2 the mark taken out (an earlier version's file)
        const char* said;   // the last line's words; "" when the file is read
    };
    // The counts follow from the shapes. Three cells by two by two give 4 * 3 * 3 = 36 points, 12
    // cells and 16 + 18 + 18 = 52 faces; two by one by two give 18 points, 4 cells and 6 + 8 + 6 =
    // 20 faces. In the last case the size alone decides: 8 * (6 * 13 + 53) = 1048 bytes against 8
    // * (6 * 9 + 37) = 728.
    const Case cases[] = {
        {"text of a larger grid", false, larger, 0,
         "The result file 'result' was written on another grid than this run's: 36 points where this grid has 27, 12 "
         "cells where this grid has 8, 52 faces where this grid has 36"},
        {"text of a smaller grid", false, smaller, 0,
         "The result file 'result' was written on another grid than this run's: 18 points where this grid has 27, 4 "
         "cells where this grid has 8, 20 faces where this grid has 36"},
        {"text of another grid with this grid's counts", false, BoxGridShape2x2x2(), 1,
         "The result file 'result' was written on another grid than this run's: the same 8 cells, 36 faces and 1 "
         "blocks, but other block sizes or other cell layers in the columns (its line 'Grid : 12345', this grid's "},
        {"text of this grid without the line 'Grid :'", false, BoxGridShape2x2x2(), 2, ""},
        {"raw of a larger grid", true, larger, 0,
         "The result file 'resultb' was written on another grid than this run's: a grid of 12 cells and 52 faces, "
         "where this one has 8 cells and 36 faces"},
        {"raw of a smaller grid", true, smaller, 0,
         "The result file 'resultb' was written on another grid than this run's: a grid of 4 cells and 20 faces, "
         "where this one has 8 cells and 36 faces"},
        {"raw of another grid with this grid's counts", true, BoxGridShape2x2x2(), 1,
         "The result file 'resultb' was written on another grid than this run's: the same 8 cells and 36 faces, but "
         "other block sizes or other cell layers in the columns (grid 12345 in the file, "},
        {"raw of this grid without the trailer", true, BoxGridShape2x2x2(), 2, ""},
        {"raw of a larger grid without the trailer", true, larger, 2,
         "The result file 'resultb' does not fit this grid: it holds 1048 bytes, where the 8 cells and 36 faces of "
         "this grid take 728 (a file of a larger grid)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(c.writer);
        Fint(48) = c.raw ? 15 : 0;
        writeResult();
        // The text writer ends at 'result.end' while the reader opens 'result', so the content is
        // carried over in memory. A raw result has the same name on both sides.
        std::string file = readFile(c.raw ? "resultb" : "result.end");
        if (c.raw && c.change != 0) {
            ASSERT_EQ(file.substr(file.size() - RawResultTrailer, 8), "KOBRUGRD");
            if (c.change == 2) {
                file.resize(file.size() - RawResultTrailer);
            } else {
                // The last eight bytes of the trailer hold the fingerprint as a binary integer in
                // the machine's own byte order. Overwriting them keeps the size and the mark
                // intact, so the reader can tell the difference by the number alone.
                const long long other = 12345;
                file.replace(file.size() - sizeof other, sizeof other, reinterpret_cast<const char*>(&other), sizeof other);
            }
        } else if (c.change != 0) {
            file = edited(file, "Grid : ", c.change == 1 ? "Grid : 12345" : "");
            ASSERT_FALSE(file.empty());
        }
        resetCaseState();
        build(BoxGridShape2x2x2());
        Fint(48) = c.raw ? 15 : 0;
        writeFile(c.raw ? "resultb" : "result", file);
        // Building and writing may already have logged something. The log starts anew here, so
        // that its last two lines come from this read.
        std::remove("ravavu");
        if (!*c.said) {
            EXPECT_EQ(readres(), 0) << log();
            EXPECT_EQ(FlowInitialized, 1);
            continue;
        }
        // The two formats refuse in different ways: the raw reader ends the program, so it needs a
        // child process, while the text reader returns -1 and leaves the flow marked as not
        // initialized.
        if (c.raw) {
            EXPECT_EXIT(readres(), ExitedWithCode(exitStatus(-4)), "");
            EXPECT_TRUE(contains(log(), "Error reading 'resultb' file\n")) << log();
        } else {
            EXPECT_EQ(readres(), -1);
            EXPECT_EQ(StatusText.get(), " Error reading result file        ");
            EXPECT_EQ(FlowInitialized, 0);
        }
        // The message, then the line that says what to change.
        const std::string text = log();
        // The log ends with a line break at size - 1, so the search starts one character before it
        // and finds the break in front of the last line. For "a\nb\n" it starts at 2 and finds 1,
        // which makes "b" the last line.
        const std::size_t last = text.rfind('\n', text.size() - 2);
        ASSERT_NE(last, std::string::npos) << text;
        const std::size_t before = text.rfind('\n', last - 1);
        // Takes the last line but one with its line break: breaks at 5 and 9 give the four
        // characters 6 to 9. If the message is the first line of the log, before is npos, and the
        // unsigned subtraction last - before wraps round to last + 1, which is the right length
        // from position 0.
        const std::string message = text.substr(before == std::string::npos ? 0 : before + 1, last - before);
        EXPECT_TRUE(contains(message, c.said)) << text;
        const std::string advice = text.substr(last + 1);
        EXPECT_TRUE(contains(advice, std::string("Letter R starts this run's flow from '") +
                                         (c.raw ? "resultb" : "result") + "': copy to it a result written on this "
                                                                          "run's grid"))
            << advice;
        EXPECT_TRUE(contains(advice, "or leave letter R out of F 2")) << advice;
    }
}

// The grid's fingerprint follows its layout, not where its points lie.
TEST_F(ResultFile, GridFingerprintFollowsTheLayoutNotThePoints) {
    build();
    const unsigned long long first = gridFingerprint(NoCells, NoSurfaces, NoBlocks);
    // The same numbers of cells in each direction at another origin, spacing, bed level and slope.
    // A result must stay readable when the bed has moved, so none of these may enter the
    // fingerprint.
    BoxGridShape moved = BoxGridShape2x2x2();
    moved.x0 = 100.0;
    moved.dx = 2.5;
    moved.bed = -3.0;
    moved.slope = 0.01;
    resetCaseState();
    build(moved);
    EXPECT_EQ(gridFingerprint(NoCells, NoSurfaces, NoBlocks), first);
    BoxGridShape layers = BoxGridShape2x2x2();
    layers.nz = 3;
    resetCaseState();
    build(layers);
    EXPECT_NE(gridFingerprint(NoCells, NoSurfaces, NoBlocks), first);
    // The cell of a column linked to another level: another layout.
    resetCaseState();
    build();
    // The three counts passed to the function stay 8, 36 and 1, so the different number can only
    // come from the links between the cells. Counts alone would not tell such grids apart.
    std::swap(Ccellt[1], Ccellt[3]);
    EXPECT_NE(gridFingerprint(NoCells, NoSurfaces, NoBlocks), first);
}

// Under P 10 the files a continued run reads (result, bed result, fractions,
// concentrations) are written as one set under one number, also when a
// killed run left a set short of a file, and each whole or not at all (a cut
// temporary is not a file of the series).
TEST_F(ResultFile, RestartSetTakesOneNumber) {
    build();
    Pint(10) = 3;
    F329Switches[0] = F329Switches[1] = F329Switches[15] = 1;  // result, bed result, fractions
    // The series do not share one pattern: three use four digits at the end of the name, and the
    // fractions use five in the middle. Set 1 is thus result.0001 together with fracres_00001.new.
    const char* const members[] = {"result.%04d", "bedres.%04d", "con2res.%04d", "fracres_%05d.new"};
    auto name = [](const char* pattern, int n) {
        char text[64];
        std::snprintf(text, sizeof text, pattern, n);
        return std::string(text);
    };
    EXPECT_EQ(writeRestartSet(), 0);
    EXPECT_EQ(writeRestartSet(), 0);
    for (const char* m : members)
        for (int n : {0, 1}) EXPECT_TRUE(fs::exists(name(m, n))) << name(m, n);
    // Killed after the result of set 1: its other files never got their names;
    // the bed result left a cut temporary.
    for (const char* m : {"bedres.%04d", "con2res.%04d", "fracres_%05d.new"}) fs::remove(name(m, 1));
    writeFile("bedres.0001.writing", "1 2 3");
    // Number 1 is taken because result.0001 exists, although the other three names of that set are
    // free. The new set must therefore get number 2 for its four files. If each file took its own
    // next free number, a continued run could join a result with the bed of another time.
    EXPECT_EQ(writeRestartSet(), 0);
    for (const char* m : members) {
        EXPECT_TRUE(fs::exists(name(m, 2))) << name(m, 2);
        // The state has not changed between the sets, so the files of set 2 must equal those of
        // set 0 byte for byte. A file cut short would differ.
        EXPECT_EQ(readFile(name(m, 2)), readFile(name(m, 0))) << "whole: " << name(m, 2);
    }
    // The gap in set 1 stays open. Filling it later would put a newer bed beside an older result
    // under one number.
    EXPECT_FALSE(fs::exists("bedres.0001"));
    std::vector<std::string> temporaries;
    for (const fs::directory_entry& e : fs::directory_iterator("."))
        if (e.path().filename().string().find(".writing") != std::string::npos)
            temporaries.push_back(e.path().filename().string());
    EXPECT_EQ(temporaries, std::vector<std::string>{"bedres.0001.writing"}) << "the set's own temporaries are renamed";
    // The switches are global and are cleared by hand, so that a later test in the same process
    // does not write these files.
    for (int& k : F329Switches) k = 0;
}

// Without the text file the call returns to the test, in contrast to the raw file, whose absence
// ends the program. The flow stays marked as not initialized.
TEST_F(ResultFile, MissingTextFileIsAWarningOnly) {
    build();
    Fint(308) = 1;
    readres();
    EXPECT_EQ(StatusText.get(), "cannot open file result.mpi1: there is no file 'result.mpi1' in the case folder ");
    EXPECT_TRUE(contains(log(), "Warning: have not been able to open the file 'result.mpi1' for reading "));
    EXPECT_TRUE(contains(log(), "for reading (there is no file 'result.mpi1' in the case folder)\n"))
        << "a line of its own, not run into the next: " << log();
    // This heading is logged once the file is open, so its absence shows that the reader gave up
    // before reading.
    EXPECT_FALSE(contains(log(), "In readres"));
    EXPECT_EQ(FlowInitialized, 0);

    // Only the run's end file is there: the reader says so, and how to read it.
    Fint(308) = 0;
    // The content is no valid result and does not matter. The reader reports that the file exists
    // and does not read it in place of 'result'.
    writeFile("result.end", "x\n");
    readres();
    EXPECT_EQ(StatusText.get(), "cannot open file result: there is no file 'result' in the case folder; 'result.end' is "
                                "there (the results at the end of the last run): copy it to 'result' to read it ");
    EXPECT_EQ(FlowInitialized, 0);
}

TEST_F(ResultFile, ULineOfAnotherGridIsReportedWithoutExit) {
    build();
    MaxDepth = 1.25;
    // The U line announces 9 cells where the grid has 8, and the reading stops there. The record
    // of cell 2 before it has already overwritten the array, the one of cell 3 after it has not,
    // so the flow arrays are left partly changed and must not be used as a start.
    writeFile("result", "C 2 1 1 1 1 1 1\nU 27 9 36 1 0 0\nC 3 1 1 1 1 1 1\n");
    readres();
    const std::string text = log();
    EXPECT_TRUE(contains(text,
                         "Error reading result file, array size is not the same as in the grid\n"
                         "Number of cells in grid is 8, and number of cells in result file is 9\n"
                         "No. cells in grid: 8, no. cells in result file: 9\n"
                         "MaxDepth = 1.250000\n"
                         "\nAdvice for fixing the problem: \n"
                         "If you are not using an F 112 data set in the control file, then the error \n"
                         "comes from you are reading a result file prodeuced from a different grid.\n"));
    EXPECT_TRUE(contains(text, "If none of these methods work, you can write the whole grid in the unstruc file by using\n"
                               "an H at the end of the F 2 data set. Then read this file before reading the result file\n"));
    // A count that agrees gets no line of its own: 27 points and 36 faces are right in this file.
    EXPECT_FALSE(contains(text, "No. points"));
    EXPECT_FALSE(contains(text, "No. surfaces"));
    EXPECT_EQ(StatusText.get(), " Error reading result file        ");
    EXPECT_EQ(Cxvel[2], 1);  // read before the U line
    EXPECT_NE(Cxvel[3], 1);
    EXPECT_EQ(FlowInitialized, 0);
    EXPECT_EQ(ResultsRead, 0);

    // Every count that differs gets its line, grid value first.
    writeFile("result", "U 20 8 30 2 5 4\n");
    readres();
    // The log still holds the first read as well, so the absence of the cells line cannot be
    // checked here, although this U line has the right 8 cells.
    const std::string all = log();
    for (const char* line : {"No. points in grid: 27, no. points in result file: 20\n",
                             "No. surfaces in grid: 36, no. surfaces in result file: 30\n",
                             "No. blocks in grid: 1, no. blocks in result file: 2\n",
                             "No. connections in grid: 0, no. connections in result file: 5\n",
                             "No. connecting surfaces in grid: 0, in result file: 4\n"})
        EXPECT_TRUE(contains(all, line)) << line;
}

// After the advice, what applies to the case: the depth scale MaxDepth its
// layers are counted from and the driver, as the result's head gives them;
// an older head without them gets the conditional lines.
TEST_F(ResultFile, SizeAdviceNamesTheDepthScaleAndTheDriverThatApply) {
    struct Case {
        const char* name;
        const char* head;
        int f68;
        double f209;
        std::vector<const char*> present, absent;
    };
    // F 209 at -1 stands for not given. The first case differs in both depth and driver; the
    // second has the same driver on both sides and must not mention it; the third has a head
    // without the two lines, so the advice can only be conditional.
    const Case cases[] = {
        {"deeper result, other driver", "MaxDepth : 2.5\nDriver 68 : 0\n", 1, -1,
         {"The result file's grid was made with MaxDepth = 2.500000 m (its line 'MaxDepth :'), this run's with "
          "1.250000 m: add F 209 with the result's value to the control file\n",
          "The result file was written under F 68 0 and this run uses F 68 1: continue it under F 68 0"},
         {"If the result file was written under another F 68"}},
        {"F 209 of its own", "MaxDepth : 2.5\nDriver 68 : 3\n", 3, 1.25,
         {"this run's with 1.250000 m: F 209 fixes this run's; remove it or give it the result's value\n"},
         {"written under F 68", "another F 68"}},
        {"older head", "", 1, -1,
         {"Add F 209 with the largest water depth of the surface that run started on",
          "If the result file was written under another F 68 than this run's (F 68 1)"},
         {"'MaxDepth :'", "was written under F 68"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build();
        MaxDepth = 1.25;
        Fint(68) = c.f68;
        Freal(209) = c.f209;
        fs::remove("ravavu");
        // The 9 cells force the size error, which is what brings out the advice. The head lines
        // have to stand before the U line, since the read stops there.
        writeFile("result", std::string(" 0.000000 seconds\nResults, iter = 3\n") + c.head + "U 27 9 36 1 0 0\n");
        EXPECT_LT(readres(), 0);
        const std::string text = log();
        // The wanted lines are searched from this point on, so they must follow the general
        // advice. The unwanted ones are searched in the whole log, which is why it was removed
        // before the read.
        const std::size_t advice = text.find("an H at the end of the F 2 data set.");
        ASSERT_NE(advice, std::string::npos) << text;
        for (const char* line : c.present) EXPECT_NE(text.find(line, advice), std::string::npos) << line << "\n" << text;
        for (const char* line : c.absent) EXPECT_FALSE(contains(text, line)) << line;
    }
}

// The head says how the flow of the results ended, and a run that reads the
// results of a flow that diverged or broke off says so: a later run went on
// from such a result.end (letter M after "Solution diverged") without a word.
TEST_F(ResultFile, ReaderSaysWhenTheFlowItStartsFromWasNoSolution) {
    // A warning is expected for a flow that diverged or stopped on an error. Results that are
    // merely not converged are read without it, as are converged and completed ones.
    struct Case {
        FlowOutcome outcome;
        const char* line;  // the head's line
        bool warned;
    };
    const Case cases[] = {
        {FlowOutcome::Diverged, "Outcome : diverged\n", true},
        {FlowOutcome::StoppedOnError, "Outcome : stopped on an error\n", true},
        {FlowOutcome::Converged, "Outcome : converged\n", false},
        {FlowOutcome::NotConverged, "Outcome : not converged\n", false},
        {FlowOutcome::Completed, "Outcome : completed\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        resetCaseState();
        build();
        // The writer takes the outcome from the recorded state, so it has to be set before
        // writeResult.
        recordFlowOutcome(c.outcome);
        writeResult();
        const std::string text = readFile("result.end");
        EXPECT_TRUE(contains(text, std::string("\nDriver 68 : 0\n") + c.line + "Grid : ")) << text.substr(0, 200);
        writeFile("result", text);
        fs::remove("ravavu");
        EXPECT_EQ(readres(), 0);
        EXPECT_EQ(FlowInitialized, 1);
        const std::string warning = std::string("Warning: 'result' holds the flow of a run that ");
        // Compares the presence of the warning with the flag, so a missing warning and one too
        // many both fail. Either way the read has succeeded with 0: the warning does not refuse
        // the file.
        EXPECT_EQ(contains(log(), warning), c.warned) << log();
        if (c.warned) {
            EXPECT_TRUE(contains(log(), "not a solution")) << log();
        }
    }
}

// A run whose letters read 'result' counts the layers of its first grid from
// the result's MaxDepth when that is larger (the result's run started on a
// deeper surface); not with F 209, not without letter R, never smaller.
TEST_F(ResultFile, ContinuationTakesTheDepthScaleOfTheResultsGrid) {
    struct Case {
        const char* name;
        const char* letters;
        double f209, before, expected;
    };
    // The file says 2.5 throughout. A depth of 1.0 rises to 2.5, and 3.0 stays because the larger
    // value counts. With F 209 at 0.8 the expected 1.0 is neither the file's value nor F 209's:
    // this call then leaves the depth alone.
    const Case cases[] = {
        {"letter R", " YRWX", -1, 1.0, 2.5},
        {"R after X is not read", " YWXR", -1, 1.0, 1.0},
        {"no R", " YWHX", -1, 1.0, 1.0},
        {"F 209 fixes it", " YRWX", 0.8, 1.0, 1.0},
        {"a deeper grid keeps its own", " YRWX", -1, 3.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        std::snprintf(RunLetters, sizeof RunLetters, "%s", c.letters);
        Freal(209) = c.f209;
        MaxDepth = c.before;
        // No grid is built and the file has no cell records, so the function must manage with the
        // head. It has to work this early because the depth is needed before the first grid is
        // made.
        writeFile("result", " 0.000000 seconds\nResults, iter = 3\nMaxDepth : 2.5\nDriver 68 : 0\nU 27 8 36 1 0 0\n");
        takeResultDepthScale();
        EXPECT_DOUBLE_EQ(MaxDepth, c.expected);
    }
}

TEST_F(ResultFile, ResultOfTheMainBlockFitsAGridWithASlideBlock) {
    BoxGridShape s = BoxGridShape2x2x2();
    s.nx2 = 1;
    build(s);
    BlockTable[2].slide = 1;
    // The count stops at the last cell of block 1, which is 8. The reader has a larger grid and
    // must accept the file because it fits the main block.
    NoCellsGenerated = BlockTable[1].cellend;  // written before the slide block was appended
    // With 0 faces the file holds no F records, so the read has to finish after the cells.
    NoSurfacesGenerated = 0;
    writeResult();
    writeFile("result", readFile("result.end"));
    // A marker that the written field does not contain, so a changed value shows that the cell was
    // read again from the file.
    Cxvel[1] = 99;
    readres();
    EXPECT_EQ(FlowInitialized, 1);
    EXPECT_TRUE(contains(log(), "Have read 8 cell values from result file\n"));
    EXPECT_NE(Cxvel[1], 99);
}

TEST_F(ResultFile, FewerCellRecordsThanAnnouncedIsNotAFinishedRead) {
    build();
    writeResult();
    std::string text = readFile("result.end");
    // Cuts the text in front of the record of cell 6. The U line still announces 8 cells, and five
    // records remain.
    writeFile("result", text.substr(0, text.find("C 6 ")));
    readres();
    EXPECT_TRUE(contains(log(), "Warning: 'result' holds 5 cell records, 8 expected\n"));
    EXPECT_EQ(StatusText.get(), " Error reading result file        ");
    EXPECT_EQ(FlowInitialized, 0);

    // Without a U line the grid's cell count is expected.
    writeFile("result", "C 1 1 1 1 1 1 1\n");
    readres();
    EXPECT_TRUE(contains(log(), "Warning: 'result' holds 1 cell records, 8 expected\n"));
    EXPECT_EQ(FlowInitialized, 0);
}

TEST_F(ResultFile, RecordNumbersOutsideTheGridEndTheRead) {
    build();
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"U 27 8 36 1 0 0\nC 9 1 1 1 1 1 1\n", "Error reading 'result' file, line 2: record number 9 outside 1 to 8\n"},
        {"C 0 1 1 1 1 1 1\n", "Error reading 'result' file, line 1: record number 0 outside 1 to 8\n"},
        {"\n\nF 37 1.0\n", "Error reading 'result' file, line 3: record number 37 outside 1 to 36\n"},
        {"F -2 1.0\n", "Error reading 'result' file, line 1: record number -2 outside 1 to 36\n"},
    };
    for (const auto& t : cases) {
        writeFile("result", t.text);
        std::remove("ravavu");
        // The exit takes place in the child process, so the grid built once above serves the next
        // cases unchanged.
        EXPECT_EXIT(readres(), ExitedWithCode(exitStatus(-1)), "") << t.text;
        EXPECT_TRUE(contains(log(), t.message)) << log();
    }
}

TEST_F(ResultFile, WriterThatCannotOpenItsFileEndsTheProgram) {
    struct Case {
        const char* blocked;
        bool numbered;
        void (*set)();
        const char* message;
    } cases[] = {
        {"result.end", false, [] {}, "cannot open file 'result.end' \n"},
        {"result.mpi2", false, [] { Fint(308) = 2; }, "cannot open file 'result.mpi2' \n"},
        {"result.csh", false, [] { Fint(257) = 2; }, "cannot open file 'result' \n"},
        {"resultb", false, [] { Fint(48) = 15; }, "cannot open file 'result' \n"},
        {"result.0000", true, [] { Pint(10) = 1; }, "cannot open file 'result.0000' \n"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.blocked);
        resetCaseState();
        // This also removes the obstacle of the case before, which would otherwise still stand in
        // the directory.
        for (const fs::directory_entry& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        build();
        t.set();
        // A plain directory would not do for a series, because the writer would pass over the
        // existing name and take the next number. This name has to look free and still refuse to
        // be created.
        if (t.numbered)
            blockNumbered(t.blocked);
        else
            block(t.blocked);
        EXPECT_EXIT(writeResult(), ExitedWithCode(exitStatus(-3)), "");
        EXPECT_TRUE(contains(log(), t.message)) << log();
    }
}

// --- bed-result file -----------------------------------------------------------

using BedResultFile = ResultsTest;

namespace {

// A snapshot of what the bed-result file has to bring back: levels at the grid points, and
// roughness, form height and sediment layers for the bed cells. The lowest cell of each column is
// kept apart as an integer, to be compared exactly.
struct BedCopy {
    std::vector<double> levels, roughness, cellRoughness, formHeight, layers;
    std::vector<int> lowest;
};

BedCopy copyBed() {
    BedCopy s;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            // Four values are stored per grid point: the lowest and the highest level of the grid
            // and the surfaces 1 and 3. The fixed 3 x 3 points suit the box of 2 x 2 columns and
            // no larger grid.
            s.levels.push_back(zval[i][j][1]);
            s.levels.push_back(zval[i][j][nk]);
            s.levels.push_back(Surfaces[1][i][j]);
            s.levels.push_back(Surfaces[3][i][j]);
        }
    for (int b = 1; b <= NoBedCells; ++b) {
        s.lowest.push_back(Bcellb[b]);
        s.roughness.push_back(Broughness[b]);
        s.cellRoughness.push_back(Croughness[Bcellb[b]]);
        s.formHeight.push_back(Bformheight[b]);
        // Index m = 0 holds the thickness of the layer and the fractions follow from 1, so m runs
        // to nfractions inclusive. Two layers with two fractions give 6 values per bed cell, 24
        // for the four cells.
        for (int layer = 0; layer < Fint(134); ++layer)
            for (int m = 0; m <= nfractions; ++m) s.layers.push_back(BSedDistrib[layer][m][b]);
    }
    return s;
}

void expectNear(const std::vector<double>& read, const std::vector<double>& written, double tol, const char* what) {
    // The sizes are checked first so that the loop cannot run past the shorter vector. The
    // assertion leaves this helper but not the calling test, which goes on with its next
    // comparison.
    ASSERT_EQ(read.size(), written.size()) << what;
    for (std::size_t n = 0; n < read.size(); ++n) EXPECT_NEAR(read[n], written[n], tol) << what << " " << n;
}

}  // namespace

// Writes the bed and the flow from a grid with a lowered bed point, then reads both in one call
// into a flat grid. The grid has to be rebuilt from the read levels, or the heights of the cell
// centers would stay those of the flat box.
TEST_F(BedResultFile, RoundTripRebuildsTheGridFromTheLevels) {
    struct Case {
        const char* name;
        int layers, f37;
    } cases[] = {{"two layers", 2, 0}, {"all layers from the top", 4, 3}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        resetCaseState();
        for (const fs::directory_entry& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        // Writer and reader need the same number of fractions and layers, and the reset clears
        // them, so this is called on both sides before the grid is built.
        auto setCase = [&] {
            nfractions = 2;
            Fint(37) = t.f37;
            Fint(134) = t.layers;
        };
        setCase();
        build();
        // Point 2 2 is the middle of the 3 x 3 points and a corner of all four columns, so
        // lowering it moves the cell centers of column 1 that are checked later. The grid is
        // regenerated after the change, and the fields are filled on the new grid.
        zval[2][2][1] = -0.2;  // a deeper bed point
        regenerate();
        fillFields();
        MaxDepth = 7.0 / 3.0;  // deeper than the box: the rebuild keeps the larger depth
        Iter = 11;
        writeBedResult();
        writeResult();
        const BedCopy written = copyBed();
        const FlowCopy flow = copyFlow();
        const double lowestZ = Czcenter[Bcellb[1]];
        const std::string text = readFile("bedres.t");
        // Cuts out the first two lines with their line breaks. The depth is printed with 17
        // decimals, enough to bring back the same double, which is why MaxDepth can be compared
        // with EXPECT_DOUBLE_EQ after the read.
        EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
                  "Results from KOBRU 2, iter = 11\nK 4 4 3 2 4    2.33333333333333348 8\n");
        EXPECT_TRUE(contains(text, "\n2 2    1.0    -0.20000000000000 ")) << text;

        resetCaseState();
        setCase();
        build();  // the flat box, no deeper point
        writeFile("bedres", text);
        writeFile("result", readFile("result.end"));
        readres();
        const BedCopy read = copyBed();
        expectNear(read.levels, written.levels, 1e-6, "levels");
        EXPECT_EQ(read.lowest, written.lowest);
        expectNear(read.roughness, written.roughness, 1e-6, "bed roughness");
        expectNear(read.cellRoughness, written.cellRoughness, 1e-6, "cell roughness");
        expectNear(read.formHeight, written.formHeight, 1e-6, "form height");
        expectNear(read.layers, written.layers, 1e-6, "layers");
        EXPECT_DOUBLE_EQ(MaxDepth, 7.0 / 3.0);
        // The height is compared with that of the writer's grid, a value which the file does not
        // hold directly. It comes out right when the grid is generated again from the levels.
        EXPECT_DOUBLE_EQ(Czcenter[Bcellb[1]], lowestZ);  // the grid follows the read bed
        for (int c = 1; c <= NoCells; ++c) EXPECT_TRUE(samePrinted(Cxvel[c], flow.u[c])) << c;
        EXPECT_EQ(FlowInitialized, 1);
        EXPECT_FALSE(contains(log(), "Have not used 'bedres' file"));
    }
}

// With the letter H a bed-cell line ends after one layer: thickness 0.4 and fraction 0.6, which go
// to layer 1. With K a second group for layer 0 follows.
TEST_F(BedResultFile, LetterHMeansNoLayerZero) {
    nfractions = 1;
    build();
    std::string text = "Results from KOBRU 2, iter = 0\nH 4 4 3 1 4 2.5 8\n";
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) text += std::to_string(i) + " " + std::to_string(j) + " 0 -0.5 1.0 -2 0.25\n";
    for (int b = 1; b <= 4; ++b) text += std::to_string(b) + " 0 0.07 0.08 0.3 0.4 0.6 \n";
    writeFile("bedres", text);
    // Marks layer 0 with a value that is not in the file, so a reader that filled this layer would
    // be noticed.
    for (int b = 1; b <= NoBedCells; ++b) BSedDistrib[0][1][b] = 0.123;
    regenerate();
    readres();
    EXPECT_DOUBLE_EQ(MaxDepth, 2.5);
    for (int b = 1; b <= NoBedCells; ++b) {
        EXPECT_EQ(Broughness[b], 0.07);
        // The lines name cell 0 as the lowest cell, so the cell roughness 0.08 lands in element 0.
        // Number 0 is a valid entry here, unlike in the cell records of the result file.
        EXPECT_EQ(Croughness[0], 0.08);
        EXPECT_EQ(Bformheight[b], 0.3);
        EXPECT_EQ(BSedDistrib[1][0][b], 0.4);
        EXPECT_EQ(BSedDistrib[1][1][b], 0.6);
        EXPECT_EQ(BSedDistrib[0][1][b], 0.123);
    }
    EXPECT_EQ(zval[2][3][1], -0.5);
    EXPECT_EQ(Surfaces[3][2][3], -2);
    EXPECT_EQ(Surfaces[1][2][3], 0.25);
}

TEST_F(BedResultFile, SizesOtherThanG1EndTheProgram) {
    build();
    writeBedResult();
    std::string text = readFile("bedres.t");
    // The replaced text has the same length and changes two of the four sizes, j from 4 to 5 and k
    // from 3 to 2. The i direction and the sediment sizes still agree and must not be named in the
    // message.
    text.replace(text.find("K 4 4 3 1 "), 10, "K 4 5 2 1 ");
    writeFile("bedres", text);
    EXPECT_EXIT(readres(), ExitedWithCode(exitStatus(-3)), "");
    EXPECT_TRUE(contains(log(), "Error in reading bedres file: array size is not correct\n"
                                "Number of bedres grid lines in j direction is 5, and in control file 4.\n"
                                "Number of bedres grid lines in k direction is 2, and in control file 3.\n"));
    EXPECT_FALSE(contains(log(), "i direction"));
    EXPECT_FALSE(contains(log(), "sediment sizes"));
    // Then what to change.
    EXPECT_TRUE(contains(log(), "in control file 3.\nCopy to 'bedres' the bed result of a run on this case's grid "
                                "(G 1 4 4 3), or remove 'bedres' from the case folder to start on the bed of koosurf\n"))
        << log();
}

// Other sediment sizes than G 1's: a sediment run refuses the file and says
// which G 1 reads it; a flow run (the flow again on the bed a sediment run
// left, under the flow's own control) takes its bed levels and roughness and
// leaves its layers.
TEST_F(BedResultFile, OtherSedimentSizesEndASedimentRunAndAFlowRunTakesTheBed) {
    // Two sizes: a thickness and two fractions per layer, layer 1 then layer 0.
    std::string text = "Results from KOBRU 2, iter = 0\nK 4 4 3 2 4 2.5 8\n";
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) text += std::to_string(i) + " " + std::to_string(j) + " 0 -0.5 1.0 -2 0.25\n";
    // After the form height 0.3 come 0.4 0.5 0.5 for layer 1 and 0.6 0.2 0.8 for layer 0. The
    // control below has one size, so these six numbers do not fit its layers, while the fields
    // before them keep their meaning.
    for (int b = 1; b <= 4; ++b) text += std::to_string(b) + " 0 0.07 0.08 0.3 0.4 0.5 0.5 0.6 0.2 0.8 \n";
    for (int f37 : {0, 2}) {
        SCOPED_TRACE(f37 ? "sediment run" : "flow run");
        resetCaseState();
        nfractions = 1;
        Fint(37) = f37;
        build();
        writeFile("bedres", text);
        std::remove("ravavu");
        // The marker 0.123 is in layer 1, which the file also describes. If the flow run took the
        // layers after all, 0.5 would stand here.
        for (int b = 1; b <= NoBedCells; ++b) BSedDistrib[1][1][b] = 0.123;
        if (f37) {
            EXPECT_EXIT(readres(), ExitedWithCode(exitStatus(-3)), "");
            EXPECT_TRUE(contains(log(), "Error in reading bedres file: array size is not correct\n"
                                        "Number of bedres sediment sizes is 2, and in control file 1.\n"
                                        "Give G 1's fifth value 2, as in the control of the sediment run that wrote "
                                        "'bedres' (with its sediment sizes), or remove 'bedres' from the case folder "
                                        "to start on the bed of koosurf\n"))
                << log();
            continue;
        }
        regenerate();
        readres();
        EXPECT_TRUE(contains(log(), "The bed-result file 'bedres' holds 2 sediment sizes and G 1 1: this flow run takes "
                                    "its bed levels and bed roughness, not its sediment layers\n"))
            << log();
        EXPECT_FALSE(contains(log(), "array size is not correct"));
        EXPECT_EQ(zval[2][3][1], -0.5);
        EXPECT_EQ(Surfaces[1][2][3], 0.25);
        // The check covers the four bed cells, so the reader must also pass over the unused layer
        // values correctly and find the start of the next line.
        for (int b = 1; b <= NoBedCells; ++b) {
            EXPECT_EQ(Broughness[b], 0.07);
            EXPECT_EQ(Bformheight[b], 0.3);
            EXPECT_EQ(BSedDistrib[1][1][b], 0.123);  // the layers left as they were
        }
    }
}

TEST_F(BedResultFile, ColumnsAndCellsOutsideTheGridEndTheRead) {
    build();
    writeBedResult();
    const std::string good = readFile("bedres.t");
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {"\n1 1 ", "\n1 7 ", "Error reading 'bedres' file, line 3: grid point 1 7 outside block 1\n"},
        {"\n3 3 ", "\n-40 3 ", "Error reading 'bedres' file, line 11: grid point -40 3 outside block 1\n"},
        {"\n2 3 5.2", "\n2 9 5.2", "Error reading 'bedres' file, line 13: cell number 9 outside 0 to 8\n"},
    };
    for (const Case& t : cases) {
        std::string text = good;
        // The search takes the first match. A bed-cell line can start with the same two numbers as
        // a point line, but the points come first; the third case adds the start of the roughness
        // to reach the bed-cell line.
        const std::size_t at = text.find(t.from);
        ASSERT_NE(at, std::string::npos) << t.from;
        text.replace(at, std::string(t.from).size(), t.to);
        writeFile("bedres", text);
        std::remove("ravavu");
        EXPECT_EXIT(readres(), ExitedWithCode(exitStatus(-1)), "") << t.message;
        EXPECT_TRUE(contains(log(), t.message)) << log();
    }
    // A file that ends inside a bed-cell line.
    writeFile("bedres", good.substr(0, good.size() - 12));
    std::remove("ravavu");
    EXPECT_EXIT(readres(), ExitedWithCode(exitStatus(-1)), "");
    EXPECT_TRUE(contains(log(), "Error reading 'bedres' file, line 15: incomplete line\n")) << log();
}

// A single file ends in '.t', with the partition suffix before it. A numbered series has the
// number in that place and drops the '.t'.
TEST_F(BedResultFile, NamesAndTheUnopenableName) {
    struct Case {
        void (*set)();
        std::vector<std::string> names;
    } cases[] = {
        {[] {}, {"bedres.t"}},
        {[] { Fint(308) = 2; }, {"bedres.mpi2.t"}},
        {[] { Pint(15) = 3; }, {"bedres.0000", "bedres.0001"}},
        {[] { Pint(10) = 1; Fint(308) = 1; }, {"bedres.mpi1.0000", "bedres.mpi1.0001"}},
    };
    for (const Case& t : cases) {
        resetCaseState();
        for (const fs::directory_entry& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        build();
        t.set();
        writeBedResult();
        writeBedResult();
        for (const std::string& n : t.names) EXPECT_TRUE(fileExists(n)) << n;
    }
    resetCaseState();
    build();
    // The directory can take this name because the last case of the loop emptied the folder and
    // then wrote numbered files. A 'bedres.t' left over as a file would make creating the
    // directory fail.
    block("bedres.t");
    EXPECT_EXIT(writeBedResult(), ExitedWithCode(exitStatus(-3)), "");
    EXPECT_TRUE(contains(log(), "cannot open file 'bedres.t' \n"));
}
