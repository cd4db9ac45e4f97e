// Bed cohesion and bed angles: the start values and the cohesion file, the
// depth table, the update rules per option on the columns of block 1, and the
// bed-angle file with its defaults, filters and failures.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/cohesion.h"

#include <cmath>
#include <filesystem>
#include <string>

using ::testing::ExitedWithCode;

namespace {

constexpr double Unset = -77.0;  // a value no routine writes

std::string withCrlf(std::string text) {
    for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 2)) text.insert(p, "\r");
    return text;
}

// A box of 4 x 4 columns (i, j = 2..5, ni = nj = 6; with a second block its
// columns follow in i), bed at 0 and water at 1, two cells per column.
class BedProperties : public CaseFolderTest {
protected:
    void build(int layers, int extraColumns = 0) {
        Fint(134) = layers;
        Fint(37) = 3;
        Fint(274) = 1;
        BoxGridShape s;
        s.nx1 = 4;
        s.nx2 = extraColumns;
        s.ny = 4;
        buildBoxGrid(s);
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) Surfaces[0][i][j] = zval[i][j][1];
        for (int b = 1; b <= NoBedCells; ++b) {
            BlayerTop[b] = layers - 1;
            for (int l = 0; l <= layers; ++l)
                if (Bcohesion) Bcohesion[l][b] = Unset;
            if (Bcohesion4) Bcohesion4[b] = 0.0;
            for (double* a : {Bangle1, Bangle2, Bangle3, Bangle4}) a[b] = Unset;
        }
    }

    // Puts the bed of all four corners of column (i, j) at z, one corner at cornerZ.
    static void setBed(int i, int j, double z, double cornerZ) {
        zval[i - 1][j - 1][1] = zval[i][j - 1][1] = zval[i - 1][j][1] = z;
        zval[i][j][1] = cornerZ;
    }
    static void setBed(int i, int j, double z) { setBed(i, j, z, z); }

    static int bedCell(int i, int j) { return pointbed[i][j]; }
    static double cohesion(int i, int j, int layer) { return Bcohesion[layer][bedCell(i, j)]; }
};

// --- start values and the cohesion file ---------------------------------------

using Cohesion = BedProperties;

TEST_F(Cohesion, StartValuesFollowTheOption) {
    struct Case {
        const char* name;
        int option;
        double d1;
        double expectDeep, expectShallow;  // column (3, 3) deep, (4, 4) 0.2 m deep
        int result;
    };
    const Case cases[] = {
        {"none", 0, -0.001, Unset, Unset, 0},
        {"value everywhere", 1, -0.001, 5.0, 5.0, 1},
        {"deep columns clear, default d1", 4, -0.001, 0.0, 0.0, 1},
        {"deep columns clear", 4, 0.5, 0.0, 5.0, 1},
    };
    for (const Case& c : cases) {
        resetCaseState();
        Fint(385, 1) = c.option;
        Freal(385, 2) = 5.0;
        CohesionN = 1;  // the arrays exist without an option too; the start values ignore the table
        Freal(94, 1) = c.d1;
        build(3, 2);
        BlockTable[2].kind = 1;  // a depth-averaged block: not a bed of the grid
        setBed(4, 4, 0.8);
        EXPECT_EQ(readCohesion(), c.result) << c.name;
        for (int l = 0; l < 3; ++l) {
            EXPECT_EQ(cohesion(3, 3, l), c.expectDeep) << c.name << " layer " << l;
            EXPECT_EQ(cohesion(4, 4, l), c.expectShallow) << c.name << " layer " << l;
            EXPECT_EQ(cohesion(BlockTable[2].istart, 3, l), Unset) << c.name;
        }
        if (c.option == 1) {
            for (int b = BlockTable[1].bedstart; b <= BlockTable[1].bedend; ++b) EXPECT_EQ(Bcohesion[2][b], 5.0);
        }
    }
}

TEST_F(Cohesion, FileSetsTheLayersOfItsColumns) {
    const std::string text = "3 3 7 8 9   rest of the line\n"
                             "\n"
                             "1 3 1 1 1\n"    // a column without a bed cell
                             "4 5 1.5 2.5 3.5\n"
                             "5 5 1 2 3\n";
    // As a spreadsheet or an old editor saves it: CR LF or bare CR line ends,
    // a byte-order mark before the first line.
    std::string crOnly = text;
    for (char& c : crOnly)
        if (c == '\n') c = '\r';
    for (const std::string& file : {text, withCrlf(text), crOnly, "\xEF\xBB\xBF" + text}) {
        resetCaseState();
        Fint(385, 1) = 2;
        Freal(385, 2) = 4.0;
        build(3);
        writeFile("cohesion", file);
        EXPECT_EQ(readCohesion(), 1);
        EXPECT_EQ(cohesion(3, 3, 1), 7.0);
        EXPECT_EQ(cohesion(3, 3, 0), 8.0);
        EXPECT_EQ(cohesion(3, 3, 2), 9.0);
        EXPECT_EQ(cohesion(4, 5, 1), 1.5);
        EXPECT_EQ(cohesion(4, 5, 0), 2.5);
        EXPECT_EQ(cohesion(4, 5, 2), 3.5);
        EXPECT_EQ(cohesion(5, 5, 1), 1.0);
        EXPECT_EQ(cohesion(5, 5, 0), 2.0);
        for (int l = 0; l < 3; ++l) EXPECT_EQ(cohesion(2, 3, l), 4.0);  // not listed
    }
}

// A line the reader cannot use stops the run with the file and the line
// named: reading on would leave the columns after it at the F 385 value. With
// three layers a line needs five numbers; a shorter one is not spread over
// the next line, and a sixth number means a file made for more layers. A
// file without a line sets nothing.
TEST_F(Cohesion, UnusableLineEndsTheRunNamingIt) {
    struct Case {
        const char* name;
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"short of a layer value", "\n3 3 7 8\n5 5 1 1 1\n",
         "Error in 'cohesion' file, line 2: i, j and 3 cohesion values"},
        {"not a number", "3 3 7 8 9\nx 4 1 1 1\n",
         "Error in 'cohesion' file, line 2: x 4 1 1 1: the value \"x\" is not a number\n"},
        // A byte-order mark is no character of the first line (it was shown as "???").
        {"not a number after a byte-order mark", "\xEF\xBB\xBFx 4 1 1 1\n",
         "Error in 'cohesion' file, line 1: x 4 1 1 1: the value \"x\" is not a number\n"},
        {"column far outside", "3 3 7 8 9\n4 4 1 1 1\n300 200 1 1 1\n",
         "Error in 'cohesion' file, line 3: column 300 200 is outside the grid"},
        {"negative column", "-4 -2 1 1 1\n", "Error in 'cohesion' file, line 1: column -4 -2 is outside the grid"},
        {"largest integer", "2147483647 2 1 1 1\n", "line 1: column 2147483647 2 is outside the grid"},
        {"a value more than the layers", "3 3 7 8 9\n4 4 1 1 1 1\n",
         "Error in 'cohesion' file, line 2: more than i, j and 3 cohesion values (one per bed layer, F 134)\n"},
        {"cohesion beyond its range", "3 3 7 8 9\n4 4 1 1e300 1\n",
         "Error in 'cohesion' file, line 2: the cohesion 1e+300 is outside its range, 0 to 1e+15\n"},
        {"negative cohesion", "3 3 7 8 9\n\n4 4 1 -0.5 1\n", "Error in 'cohesion' file, line 3: the cohesion -0.5 is "
                                                              "negative\n"},
        {"no line", "", "Error in 'cohesion' file: it holds no line; F 385 2 reads the cohesion of the columns from it "
                        "(i, j and 3 values a line)\n"},
        {"blank lines only", "\n  \n\r\n", "Error in 'cohesion' file: it holds no line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        logTruncate();
        Fint(385, 1) = 2;
        Freal(385, 2) = 4.0;
        build(3);
        writeFile("cohesion", c.file);
        EXPECT_EXIT(readCohesion(), ExitedWithCode(exitStatus(-1)), "");
        EXPECT_TRUE(contains(log(), c.line)) << log();
    }
}

TEST_F(Cohesion, MissingFileIsReported) {
    Fint(385, 1) = 2;
    build(2);
    EXPECT_EQ(readCohesion(), -20);
}

// --- the depth table --------------------------------------------------------

TEST_F(Cohesion, DepthTableInterpolatesBetweenItsPairs) {
    CohesionN = 3;
    const double x[] = {0.1, 0.3, 0.7}, y[] = {100, 50, 10};
    for (int p = 0; p < 3; ++p) {
        CohesionX[p] = x[p];
        CohesionY[p] = y[p];
    }
    const struct {
        double h, expect;
    } cases[] = {{0.0, 100}, {0.1, 100}, {0.2, 75}, {0.3, 50}, {0.6, 20}, {0.7, 10}, {5.0, 10}};
    for (const auto& c : cases) EXPECT_NEAR(cohesionFromErosionDepth(c.h), c.expect, 1e-9) << c.h;

    CohesionN = 1;
    EXPECT_EQ(cohesionFromErosionDepth(0.0), 100.0);
    EXPECT_EQ(cohesionFromErosionDepth(1.0), 100.0);
}

// --- updates after a step -----------------------------------------------------

// Column (3, 3) is interior, (2, 3) lies at the west wall; both start at the
// initial bed 0 with Bcohesion4 0.
TEST_F(Cohesion, UpdateRulesPerOption) {
    struct Case {
        const char* name;
        int option;
        double d1, bed, corner;  // bed of column (3, 3), one corner apart
        double expect;           // its cohesion afterwards (c = 10)
        double expectLowest;     // its Bcohesion4 afterwards
    };
    const Case cases[] = {
        {"3 deep", 3, 0.2, 0.5, 0.5, 0.0, 0.0},
        {"3 one shallow corner", 3, 0.2, 0.5, 0.995, Unset, 0.0},
        {"4 eroded", 4, 0.2, -0.05, -0.05, 0.0, 0.0},
        {"4 little eroded", 4, 0.2, -0.03, -0.03, Unset, 0.0},
        {"5 at the lowest level", 5, 0.2, 0.0, 0.0, 10.0, 0.0},
        {"5 eroded", 5, 0.2, -0.1, -0.1, 10.0, -0.1},
        {"5 half d1 laid down", 5, 0.2, 0.1, 0.1, 5.0, 0.0},
        {"5 more than d1 laid down", 5, 0.2, 0.3, 0.3, 0.0, 0.0},
        {"5 default d1", 5, -0.001, 0.0, 0.0, 0.0, 0.0},
        {"6 a trace laid down", 6, 0.2, 0.00005, 0.00005, 10.0, 0.0},
        {"6 laid down", 6, 0.2, 0.001, 0.001, 0.0, 0.0},
        {"6 eroded", 6, 0.2, -0.1, -0.1, 10.0, -0.1},
        {"7 laid down", 7, 0.2, 0.03, 0.03, 0.0, 0.0},
        {"7 interior eroded", 7, 0.2, -0.1, -0.1, 10.0, -0.1},
        {"8 unknown", 8, 0.2, 0.5, 0.5, Unset, 0.0},
    };
    for (const Case& c : cases) {
        resetCaseState();
        Fint(385, 1) = c.option;
        Freal(385, 2) = 10.0;
        Freal(94, 1) = c.d1;
        Freal(94, 2) = 0.01;
        build(3, 2);
        setBed(3, 3, c.bed, c.corner);
        setBed(BlockTable[2].istart, 3, 0.5);
        Surfaces[0][BlockTable[2].istart][3] = 1.0;
        updateCohesion();
        EXPECT_NEAR(cohesion(3, 3, 2), c.expect, 1e-12) << c.name;
        EXPECT_EQ(cohesion(3, 3, 1), Unset) << c.name << ": only the active layer";
        if (Bcohesion4) {
            EXPECT_NEAR(Bcohesion4[bedCell(3, 3)], c.expectLowest, 1e-12) << c.name;
        }
        for (int l = 0; l < 3; ++l) EXPECT_EQ(cohesion(BlockTable[2].istart, 3, l), Unset) << c.name << ": block 2";
    }
}

// At the west wall the lowest cell lacks a neighbour: its reference level
// stays where it was, so a deposit after erosion is measured from there.
TEST_F(Cohesion, WallColumnKeepsItsReferenceLevelWithOption7) {
    Fint(385, 1) = 7;
    Freal(385, 2) = 10.0;
    Freal(94, 1) = 0.2;
    build(3);
    setBed(2, 3, -0.1);
    setBed(4, 4, -0.1);
    updateCohesion();
    EXPECT_EQ(cohesion(2, 3, 2), 10.0);
    EXPECT_EQ(cohesion(4, 4, 2), 10.0);
    EXPECT_EQ(Bcohesion4[bedCell(2, 3)], 0.0);
    EXPECT_EQ(Bcohesion4[bedCell(4, 4)], -0.1);

    setBed(2, 3, -0.05);
    setBed(4, 4, -0.05);
    updateCohesion();
    EXPECT_EQ(cohesion(2, 3, 2), 10.0);
    EXPECT_EQ(cohesion(4, 4, 2), 0.0);
}

// The table holds over the option; the erosion is counted from the initial
// bed, and a bed above it counts as no erosion.
TEST_F(Cohesion, DepthTableSetsTheActiveLayer) {
    struct Case {
        int layers, f37;
        int activeLayer;
    };
    for (const Case& c : {Case{3, 3, 2}, Case{2, 0, 1}}) {
        resetCaseState();
        Fint(385, 1) = 5;
        Freal(385, 2) = 10.0;
        Freal(94, 1) = 0.2;
        CohesionN = 2;
        CohesionX[0] = 0.0;
        CohesionY[0] = 100.0;
        CohesionX[1] = 1.0;
        CohesionY[1] = 0.0;
        build(c.layers);
        Fint(37) = c.f37;
        for (int b = 1; b <= NoBedCells; ++b) BlayerTop[b] = 0;
        if (c.layers == 3)
            for (int b = 1; b <= NoBedCells; ++b) BlayerTop[b] = 2;
        setBed(3, 3, -0.25);
        setBed(5, 5, 0.3);
        updateCohesion();
        EXPECT_DOUBLE_EQ(cohesion(3, 3, c.activeLayer), 75.0);
        EXPECT_DOUBLE_EQ(cohesion(5, 5, c.activeLayer), 100.0);
        EXPECT_EQ(cohesion(3, 3, 0), Unset);
        EXPECT_EQ(Bcohesion4[bedCell(3, 3)], 0.0);
    }
}

// --- bed angles -----------------------------------------------------------------

using BedAngles = BedProperties;

TEST_F(BedAngles, FileOverridesTheDefaults) {
    const std::string text = "5 4 45 45 0.3 45\n";
    struct Case {
        const char* name;
        std::string file;
        bool numberBedCells;
    };
    const Case cases[] = {
        {"LF", text, false},
        {"CRLF", withCrlf(text), false},
        {"bed cells not numbered yet", text, true},
    };
    for (const Case& c : cases) {
        resetCaseState();
        build(2);
        Freal(109, 1) = 1.5;
        Freal(109, 2) = 0.5;
        Freal(109, 3) = 0.25;
        Freal(56, 2) = 0.75;
        if (c.numberBedCells) NoBedCells = 0;
        writeFile("bedangle", c.file);
        readBedangle();
        ASSERT_EQ(NoBedCells, 16) << c.name;
        const int b = bedCell(5, 4);
        EXPECT_NEAR(Bangle1[b], 1.0000463, 1e-7) << c.name;
        EXPECT_NEAR(Bangle2[b], 1.0000463, 1e-7) << c.name;
        EXPECT_EQ(Bangle3[b], 0.3) << c.name;
        EXPECT_NEAR(Bangle4[b], 0.9999537, 1e-7) << c.name;
        const int d = bedCell(2, 2);
        EXPECT_EQ(Bangle1[d], 1.5) << c.name;
        EXPECT_EQ(Bangle2[d], 0.5) << c.name;
        EXPECT_EQ(Bangle3[d], 0.25) << c.name;
        EXPECT_EQ(Bangle4[d], 0.75) << c.name;
        EXPECT_EQ(Fint(274), 2) << c.name;
        EXPECT_TRUE(contains(log(), "Have read 1 bed angle data sets bedangle file\n")) << c.name;
    }
}

// Lines outside 0 < i < ni, 0 < j < nj are not counted; a line of a column
// without cells is counted but stores nothing; a short line ends the reading.
TEST_F(BedAngles, LinesAreFilteredAndCounted) {
    build(2);
    // Column (2, 3) without cells; its lowest cell seen from column (1, 3),
    // which lies outside the columns that get defaults.
    const int dryBed = bedCell(2, 3);
    zval[1][3][0] = zval[2][3][0];
    zval[2][3][0] = 0;
    const std::string lines = "5 4 45 45 0.3 45\n"
                              "6 3 10 10 0.1 10\n"
                              "3 0 10 10 0.1 10\n"
                              "0 3 10 10 0.1 10\n"
                              "3 6 10 10 0.1 10\n"
                              "2 3 10 10 0.1 10\n";
    writeFile("bedangle", lines);
    readBedangle();
    EXPECT_TRUE(contains(log(), "Have read 2 bed angle data sets bedangle file\n")) << log();
    EXPECT_EQ(Bangle3[dryBed], Unset);
    EXPECT_EQ(Bangle3[bedCell(4, 4)], Freal(109, 3));
    EXPECT_EQ(Bangle3[bedCell(3, 3)], Freal(109, 3));
    EXPECT_EQ(Bangle3[bedCell(5, 4)], 0.3);
    // A line short of a value refuses the file with its line: the lines
    // after it were dropped without a word.
    const struct {
        const char* line7;
        const char* says;
    } bad[] = {{"3 3 10 10 0.1", "line 7: i, j and four values are needed"},
               {"3 3 10 10 0.1 10 20", "line 7: more than i, j and four values"},
               {"3 3 10 NA 0.1 10", "line 7: 3 3 10 NA 0.1 10: the value \"NA\" is not a number"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.line7);
        writeFile("bedangle", lines + b.line7 + "\n4 4 10 10 0.1 10\n");
        std::remove("ravavu");
        EXPECT_EXIT(readBedangle(), ExitedWithCode(exitStatus(-1)), "");
        EXPECT_TRUE(contains(log(), std::string("Error in 'bedangle' file, ") + b.says)) << log();
    }
}

TEST_F(BedAngles, WithoutFileNothingChanges) {
    build(2);
    readBedangle();
    EXPECT_EQ(StatusText.get(), "have not used 'bedangle' file ");
    EXPECT_EQ(Fint(274), 1);
    for (int b = 1; b <= NoBedCells; ++b) EXPECT_EQ(Bangle1[b], Unset);
    EXPECT_FALSE(contains(log(), "bed angle"));
}

TEST_F(BedAngles, UnwritableLogEndsTheRun) {
    build(2);
    writeFile("bedangle", "5 4 45 45 0.3 45\n");
    std::filesystem::remove("ravavu");
    std::filesystem::create_directory("ravavu");
    EXPECT_EXIT(readBedangle(), ExitedWithCode(exitStatus(-3)), "");
    std::filesystem::remove("ravavu");
}

}  // namespace

// A cohesion typed with a decimal comma (or a slash, a sign or a letter after
// its digits) refuses the file with its line and text, and says what is wrong
// with the value; whole numbers in any of their forms read as typed.
TEST_F(Cohesion, AValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    const char* const lines[] = {"4 5 1.5 @ 3.5", "4 5 @ 2.5 3.5", "4 @ 1.5 2.5 3.5"};
    for (const char* line : lines)
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            const std::string typed = typedInto(line, v.typed);
            SCOPED_TRACE(typed);
            resetCaseState();
            logTruncate();
            Fint(385, 1) = 2;
            Freal(385, 2) = 4.0;
            build(3);
            writeFile("cohesion", "3 3 7 8 9\n" + typed + "\n5 5 1 2 3\n");
            EXPECT_EXIT(readCohesion(), ExitedWithCode(exitStatus(-1)), "");
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind("Error in 'cohesion' file, line 2: " + shownInLog(typed) + ": the value \"" +
                                     shownInLog(v.typed) + "\" is not a number",
                                 0),
                      0u)
                << log();
            if (line[2] != '@') {
                EXPECT_TRUE(contains(last, v.says)) << last;
            }
        }
    // A value left empty, "1 000", the file cut in the line: the line named
    // with its text, then what it lacks or holds too many (or, where a real
    // moved into the place of an integer, what is wrong with it).
    for (const char* line : lines)
        for (const LineDamage& d : lineDamages()) {
            const DamagedText damaged = damagedAt("3 3 7 8 9\n" + std::string(line) + "\n5 5 1 2 3\n", d);
            SCOPED_TRACE(damaged.line + ", " + d.name);
            resetCaseState();
            logTruncate();
            Fint(385, 1) = 2;
            Freal(385, 2) = 4.0;
            build(3);
            writeFile("cohesion", damaged.content);
            EXPECT_EXIT(readCohesion(), ExitedWithCode(exitStatus(-1)), "");
            const std::string said = d.kind == LineDamage::BlankInNumber
                                         ? "more than i, j and 3 cohesion values (one per bed layer, F 134)\n"
                                         : "i, j and 3 cohesion values (one per bed layer, F 134) are needed\n";
            const bool intoAnInteger = line[2] == '@' && d.kind == LineDamage::EmptyValue;
            if (intoAnInteger) {
                EXPECT_TRUE(endsWith(log(), "Error in 'cohesion' file, line 2: " + damaged.line +
                                                ": the value \"1.5\" is not a number (a whole number stands here)\n"))
                    << log();
            } else {
                EXPECT_TRUE(endsWith(log(), "In 'cohesion' file, line 2: " + damaged.line +
                                                "\nError in 'cohesion' file, line 2: " + said))
                    << log();
            }
        }
    for (const WholeNumber& v : numbersReadAsTyped()) {
        if (v.value < 0) continue;  // a negative cohesion is refused of its own
        SCOPED_TRACE(v.typed);
        resetCaseState();
        Fint(385, 1) = 2;
        Freal(385, 2) = 4.0;
        build(3);
        writeFile("cohesion", typedInto("3 3 7 8 9\r\n4 5 1.5 @ 3.5\r\n", v.typed));
        EXPECT_EQ(readCohesion(), 1);
        EXPECT_EQ(cohesion(4, 5, 0), v.value);
        EXPECT_EQ(cohesion(4, 5, 2), 3.5);
    }
}
