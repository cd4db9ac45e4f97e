// Values of the control file that are not wholly numbers: a letter O for a
// zero, a comma for the decimal point, an exponent without digits, a second
// point. Each was read as the number before it, with no word; now the data
// set is refused with its own message, the log's last line, after a line that
// names the data set's line and its text. Valid values, with the remarks the
// reader allows after them, read as before.
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/input/kread.h"
#include "core/model/case_params.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <string>
#include <vector>

using ::testing::ExitedWithCode;

namespace {
namespace control_values_test {

using ControlValues = CaseFolderTest;

// The case's first lines; the data set under test is line 4.
const std::string Head = "T Values typed by hand\nG 1 13 8 11 1\nremark on a line of its own\n";

std::string withValue(std::string line, const std::string& value) {
    return line.replace(line.find('@'), 1, value);
}

TEST_F(ControlValues, ANumberWithLettersOrACommaIsRefusedWithItsLine) {
    // Also a slash, a sign or a comma right after the digits ("1/2" read 1,
    // "0.5+0.1" 0.5, "5-10" 5 and then -10 as the next value).
    const char* const values[] = {"1O.0", "1,0", "0.O5", "3e", "1.5.2", "1/2", "0.01/2", "0.5+0.1", "5-10"};
    struct DataSet {
        const char* line;  // '@' stands for the value
        const char* message;
    } dataSets[] = {
        {"F 237 1 @", "Error for F 237 in control"},
        {"F 16 @", "Error for F 16 in control"},
        {"F 47 0.05 @", "Error for F 47 in control"},  // an optional value
        {"G 1 13 @ 11 1", "Input error for G 1 in control"},
        {"G 6 1 0 0 @ 1.0", "Input error for G 6 in control"},
        {"G 3 0 0.1 0.2 0.3 @ 0.5 0.6 0.7 0.8 0.9 1.0", "Input error for G 3 in control, j= 5"},
        {"K 1 @ 100", "Error for K 1 in control"},
        {"K 1 10000 @", "Error for K 1 in control"},
        {"K 3 0.8 @ 0.8 0.3 0.8 0.8", "Input error for K 3 in control"},
        {"W 1 35.0 10.0 @", "Input error for W 1 in control"},
        {"W 1 @ 10.0 1.0", "Input error for W 1 in control"},
        // Handlers without a row of the table: S, and a list that ends at a
        // value that does not convert (G 7).
        {"S 1 @ 0.02", "Input error for S in control in second or third float for i=1"},
        {"G 7 2 3 2 3 1 2 1 2 0.1 @", "Error for G 7 in control"},
    };
    for (const DataSet& d : dataSets)
        for (const char* value : values) {
            const std::string line = withValue(d.line, value);
            SCOPED_TRACE(line);
            EXPECT_EXIT(readControl(Head + line + "\nF 36 0\n"), ExitedWithCode(InputErrorExit), "");
            const std::string text = log();
            ASSERT_TRUE(endsWith(text, "\n")) << text;
            const std::vector<std::string> lines = linesOf(text);
            ASSERT_GE(lines.size(), 3u);
            // What is wrong with the value, the data set's line, its message.
            EXPECT_EQ(lines[lines.size() - 3].rfind(std::string("Error in control file: the value \"") + value +
                                                         "\" is not a number",
                                                     0),
                      0u)
                << text;
            EXPECT_EQ(lines[lines.size() - 2], "In the control file, line 4: " + line) << text;
            EXPECT_EQ(lines.back(), d.message) << text;
        }
}

// A value typed as a word or mark for no number ("nan", "NaN", "Inf",
// "Infinity", "NA", "#N/A", "-", digits of another script) or beyond the
// largest number ("1e400") is refused as one that is not wholly a number, in
// every data set. A capital ("NaN", "Inf", "NA") used to start a data set of
// its letter there: the values from it kept their defaults without a word
// (F 16 NaN left F 16 at -2, K 1 Infinity 10 left K 1 at 40000 50000).
TEST_F(ControlValues, AWordOrMarkForNoNumberIsRefusedWithItsLine) {
    struct DataSet {
        const char* line;  // '@' stands for the value
        const char* message;
        bool real;  // a real stands there (where an integer does, "1e400" is a number with a letter after it)
    } dataSets[] = {
        {"F 16 @", "Error for F 16 in control", true},
        {"K 1 @ 10", "Error for K 1 in control", false},
        {"F 47 0.05 @", "Error for F 47 in control", true},  // an optional value
        {"G 1 13 @ 11 1", "Input error for G 1 in control", false},
        {"W 1 35.0 10.0 @", "Input error for W 1 in control", true},
        {"S 1 @ 0.02", "Input error for S in control in second or third float for i=1", true},
        {"N 0 1 @", "Input error for N data set in control file, size 1, fraction 0.000000", true},
        {"G 7 2 3 2 3 1 2 1 2 0.1 @", "Error for G 7 in control", true},
    };
    for (const DataSet& d : dataSets)
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            if (!v.noDigits && !v.notFinite) continue;  // the forms of the test above
            const std::string line = withValue(d.line, v.typed);
            SCOPED_TRACE(line);
            EXPECT_EXIT(readControl(Head + line + "\nF 36 0\n"), ExitedWithCode(InputErrorExit), "");
            const std::vector<std::string> lines = linesOf(log());
            ASSERT_GE(lines.size(), 3u);
            const std::string said = std::string("Error in control file: the value \"") + shownInLog(v.typed) + "\" ";
            EXPECT_EQ(lines[lines.size() - 3].rfind(said + "is not a number", 0), 0u) << log();
            if (d.real) {
                EXPECT_EQ(lines[lines.size() - 3], said + v.says) << log();
            }
            EXPECT_EQ(lines[lines.size() - 2], "In the control file, line 4: " + shownInLog(line)) << log();
            EXPECT_EQ(lines.back(), d.message) << log();
        }
    // Where no data set reads it (among the values of a Z data set, after a
    // data set's last value), a capital word for no number is still that
    // value, not the start of a data set.
    for (const char* line : {"Z 2 3 2 3 0 NaN 100", "F 16 0.02 NA", "K 1 100 10 Infinity"}) {
        SCOPED_TRACE(line);
        EXPECT_EXIT(readControl(Head + line + "\n"), ExitedWithCode(InputErrorExit), "");
        EXPECT_EQ(lastLineOf(log()).rfind(std::string("Error in control, line 4: ") + line + ": the value \"", 0), 0u)
            << log();
    }
}

// The number of a data set typed with a letter or a sign ("K l 5 10" with the
// letter l for a one, "K O 5 10", "K ! 5 10", "F l6 0.02") read as no data
// set: its values kept their defaults without a word. A data set's letter at
// the start of its line, a blank, and for its number a text that holds a
// digit or that values follow: refused with the line. A capital in a remark
// ("I think ...", "Grid of ...") is no data set, as before.
TEST_F(ControlValues, ADataSetNumberTypedWithALetterIsRefusedWithItsLine) {
    const struct {
        const char* line;
        char letter;
        const char* number;
    } typed[] = {
        {"K l 5 10", 'K', "l"},  {"K O 5 10", 'K', "O"},   {"K ! 5 10", 'K', "!"},
        {"F l6 0.02", 'F', "l6"}, {"G I 23 8 11 1", 'G', "I"}, {"W O1 35 10 1", 'W', "O1"},
        {"S l 0.001 0.1", 'S', "l"}, {"N O 1 0.5", 'N', "O"}, {"  K - 5 10", 'K', "-"},
    };
    for (const auto& t : typed) {
        SCOPED_TRACE(t.line);
        EXPECT_EXIT(readControl(Head + t.line + "\nF 36 0\n"), ExitedWithCode(InputErrorExit), "");
        const std::vector<std::string> lines = linesOf(log());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "In the control file, line 4: " + std::string(t.line)) << log();
        EXPECT_EQ(lines.back(), std::string("Error in control file: the number of the ") + t.letter +
                                    " data set, \"" + t.number +
                                    "\", is not a number (a data set is a capital letter, a number and its values)")
            << log();
    }
    // Remarks with capitals read as before, and so does a letter before a
    // number that is not a whole one (no data set of its letter).
    readControl(Head + "I think the grid is fine\nGrid of the reach\nK is the roughness\nF .5\nW 1 35.0 10.0 1.0 the "
                       "M of Strickler\n");
    EXPECT_DOUBLE_EQ(Wreal(1, 1), 35.0);
    EXPECT_FALSE(contains(log(), "rror")) << log();
}

// A message of several lines keeps them, after the data set's line; its last
// line ends the log, with one line end (the table's blank line after it goes).
TEST_F(ControlValues, ARefusalOfSeveralLinesEndsTheLog) {
    EXPECT_EXIT(readControl(Head + "F 238 1\n"), ExitedWithCode(InputErrorExit), "");
    EXPECT_TRUE(endsWith(log(), "\nIn the control file, line 4: F 238 1\nError for F 238 in control\nYou have to "
                                "give in two numbers: an integer and a float\n"))
        << log();
    // A range refusal of a value that converts names its line the same way,
    // and so does a data set whose values run on to the next line.
    EXPECT_EXIT(readControl(Head + "K 3 0.8 0.8 9 0.3\t0.8 0.8 relaxation\n"), ExitedWithCode(InputErrorExit), "");
    EXPECT_TRUE(endsWith(log(), "\nIn the control file, line 4: K 3 0.8 0.8 9 0.3 0.8 0.8 relaxation\n"
                                "Input error for K 3 in control\n"))
        << log();
    EXPECT_EXIT(readControl(Head + "W 1 35.0\n 10.0 1,5\n"), ExitedWithCode(InputErrorExit), "");
    EXPECT_TRUE(endsWith(log(), "\nIn the control file, line 4: W 1 35.0\nInput error for W 1 in control\n")) << log();
}

// What the reader took before stays as it was: the values, remarks after the
// last value (also words that begin with a digit's neighbour), forms of
// numbers that are whole ones.
TEST_F(ControlValues, ValidValuesWithTheirRemarksReadAsBefore) {
    readControl("T Values typed by hand\n"
                "G 1 23 8 11 1 grid lines in i and j, levels, fractions\n"
                "W 1 35.0 10.0 1.0 Strickler, discharge, level\n"
                "K 1 10000 100 iterations\n"
                "K 3 .8 0.8 8e-1 0.3 +0.8 0.8E0\n"
                "F 2YWX\n"
                "F 16 5.\n"
                "F 36 0 ; the pressure rule\n"
                "F 237 1 10.0 m3/s\n"
                "F 237 2 10 remark: 2nd group\n"
                "F 47 0.05\n"
                "F 91 20 3\r\n"
                "G 6 1 0 0 0.3 1.0 (reference)\n");
    EXPECT_EQ(ni, 23);
    EXPECT_EQ(nj, 8);
    EXPECT_EQ(nk, 11);
    EXPECT_DOUBLE_EQ(Wreal(1, 1), 35.0);
    EXPECT_DOUBLE_EQ(Wreal(1, 3), 1.0);
    EXPECT_EQ(Kint(1, 1), 10000);
    EXPECT_EQ(Kint(1, 2), 100);
    for (int e = 1; e <= 6; ++e) EXPECT_DOUBLE_EQ(Kreal(3, e), e == 4 ? 0.3 : 0.8) << e;
    EXPECT_EQ(std::string(RunLetters, 3), "YWX");
    EXPECT_DOUBLE_EQ(Freal(16), 5.0);
    EXPECT_EQ(Fint(36), 0);
    EXPECT_DOUBLE_EQ(F237Discharge[1], 10.0);
    EXPECT_DOUBLE_EQ(Freal(47, 1), 0.05);
    EXPECT_DOUBLE_EQ(Freal(47, 2), 1e10);  // the optional value stays unread
    EXPECT_EQ(Fint(91, 1), 20);
    EXPECT_EQ(Fint(91, 2), 3);
    EXPECT_DOUBLE_EQ(Greal(6, 4), 0.3);
    EXPECT_FALSE(contains(log(), "rror")) << log();
}

// A title longer than the reader keeps is said once, under the title; one
// that fits is not.
TEST_F(ControlValues, ATitleCutIsSaidOnce) {
    const std::string longTitle = "T " + std::string(80, 'a') + "\n";
    readControl(longTitle + "G 1 13 8 11 1\n" + longTitle);
    const std::string note = "Warning: the title (T, line 1) is longer than the 68 characters after the T that are kept";
    EXPECT_EQ(occurrences(log(), note), 1) << log();
    EXPECT_TRUE(contains(log(), " " + std::string(67, 'a') + " \n\n" + note)) << log();

    resetCaseState();
    readControl("T " + std::string(67, 'b') + "\nG 1 13 8 11 1\n");
    EXPECT_STREQ(Title + 1, (" " + std::string(67, 'b') + " ").c_str());
    EXPECT_FALSE(contains(log(), "Warning: the title")) << log();
}

// A decimal comma is named as such, with the value as it should be typed.
TEST_F(ControlValues, ADecimalCommaIsNamed) {
    EXPECT_EXIT(readControl(Head + "K 3 0,8 0.8 0.8 0.3 0.8 0.8\n"), ExitedWithCode(InputErrorExit), "");
    EXPECT_TRUE(endsWith(log(), "Error in control file: the value \"0,8\" is not a number (a decimal comma: numbers "
                                "take a decimal point, 0.8)\nIn the control file, line 4: K 3 0,8 0.8 0.8 0.3 0.8 0.8\n"
                                "Input error for K 3 in control\n"))
        << log();
}

// A title is the rest of its line whatever it holds: letters of other
// languages (UTF-8 or Latin-1), a tab. It ended at the first such character,
// and the rest of its line was read as data sets: a capital there set a value
// (F 16) or refused the case (S, Q). Lines after it are read as before.
TEST_F(ControlValues, ATitleIsItsWholeLine) {
    const struct {
        const char* title;  // after the T
        const char* kept;   // the title as kept, between its blanks
    } cases[] = {
        {" Flussm\xc3\xbcndung, Rauheit F 16 0.05 m", "Flussm\xc3\xbcndung, Rauheit F 16 0.05 m"},
        {" Flussm\xfcndung, Rauheit F 16 0.05 m", "Flussm\xfcndung, Rauheit F 16 0.05 m"},
        {" \xc3\x89" "coulement de la Garonne, pont S 2", "\xc3\x89" "coulement de la Garonne, pont S 2"},
        {" R\xc3\xado Ebro, caudal Q 120 m3/s\r", "R\xc3\xado Ebro, caudal Q 120 m3/s"},
        {"\tMain channel", "Main channel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        resetCaseState();
        readControl(std::string("T") + c.title + "\nG 1 13 8 11 1\nF 16 0.02\n");
        EXPECT_STREQ(Title + 1, (std::string(" ") + c.kept + " ").c_str());
        EXPECT_DOUBLE_EQ(Freal(16), 0.02);
        EXPECT_EQ(ni, 13);
        EXPECT_FALSE(contains(log(), "rror")) << log();
    }
}

// Lines that look like data sets but are not read: a data set typed in lower
// case, or with a letter that starts none (E 16 for F 16), is refused with its
// line (read as no data set, the value it meant kept its default without a
// word); a number after a data set's last value (a blank typed inside a
// number) is said with its line. Remarks are neither.
TEST_F(ControlValues, LinesThatAreNotReadAsTheyLookAreRefusedOrSaid) {
    const struct {
        const char* line;  // line 4
        const char* refusal;  // the log's last two lines; null: read
        const char* warning;  // null: none
    } cases[] = {
        {"k 1 5 10", "In the control file, line 4: k 1 5 10\nError in control file: data sets start with a capital letter: "
                     "K, not k; the line is no data set\n", nullptr},
        {"  f 16 0.05", "In the control file, line 4:   f 16 0.05\nError in control file: data sets start with a capital "
                        "letter: F, not f; the line is no data set\n", nullptr},
        {"E 16 0.05", "In the control file, line 4: E 16 0.05\nError in control file: E starts no data set; data sets "
                      "start with F, G, H, I, K, L, M, N, P, Q, S, T or W (B for a block range)\n", nullptr},
        {"x 1 2 3", "In the control file, line 4: x 1 2 3\nError in control file: x starts no data set", nullptr},
        {"O 5", "In the control file, line 4: O 5\nError in control file: O starts no data set", nullptr},
        {"F 16 0 01", nullptr, "Warning: line 4 of the control file, \"F 16 0 01\": the number \"01\" after the last "
                               "value of F 16 is not read"},
        {"K 1 10000 100 200", nullptr, "the number \"200\" after the last value of K 1 is not read"},
        {"K 1 10000 100 iterations", nullptr, nullptr},
        {"F 16 0.05 ; roughness 5 cm", nullptr, nullptr},
        {"f you change it, see the notes of 12 May", nullptr, nullptr},
        {"a 5 m wide channel", nullptr, nullptr},
        {"e.g. 16 is the roughness", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        resetCaseState();
        const std::string control = Head + c.line + "\nF 36 0\n";
        if (c.refusal) {
            EXPECT_EXIT(readControl(control), ExitedWithCode(InputErrorExit), "");
            EXPECT_TRUE(contains(log(), c.refusal)) << log();
            continue;
        }
        readControl(control);
        if (c.warning)
            EXPECT_TRUE(contains(log(), c.warning)) << log();
        else
            EXPECT_FALSE(contains(log(), "Warning: line 4")) << log();
    }
}

// Run letters typed after the tenth character of F 2 are never run: said.
TEST_F(ControlValues, RunLettersAfterTheTenthCharacterAreSaid) {
    readControl(Head + "F 2 Y   W    X\n");
    EXPECT_TRUE(contains(log(), "Warning: line 4 of the control file, \"F 2 Y   W    X\": the run letters after its "
                                "tenth character (X) are not run"))
        << log();
    resetCaseState();
    readControl(Head + "F 2 YWX\n");
    EXPECT_FALSE(contains(log(), "are not run")) << log();
}

// The F 91 reference cell is a cell of the largest grid G 1 holds (i 2 to
// ni - 2, j 2 to nj - 2: G 1 gives two grid lines more than koosurf),
// whichever comes first in the file; out of it the case was accepted and
// halted after a whole run ("reference cell ... is dry", exit 5). 0 leaves the
// place to the program. The grid's own columns are checked when it is read
// (ReferenceColumnInGrid).
TEST_F(ControlValues, TheReferenceCellIsCheckedAgainstG1) {
    const struct {
        const char* f91;
        bool inside;
        int i, j;
    } cases[] = {
        {"F 91 60 6", false, 60, 6}, {"F 91 49 20", false, 49, 20}, {"F 91 52 6", false, 52, 6},
        {"F 91 1 6", false, 1, 6},   {"F 91 20 1", false, 20, 1},   {"F 91 51 11", false, 51, 11},
        {"F 91 50 6", false, 50, 6}, {"F 91 20 10", false, 20, 10}, {"F 91 49 9", true, 49, 9},
        {"F 91 2 2", true, 2, 2},    {"F 91 0 0", true, 0, 0},      {"F 91 20 0", true, 20, 0},
    };
    for (const auto& c : cases)
        for (bool g1First : {true, false}) {
            SCOPED_TRACE(c.f91);
            resetCaseState();
            const std::string g1 = "G 1 51 11 11 1\n";
            const std::string f91 = std::string(c.f91) + "\n";
            const std::string control = "T Reach\n" + (g1First ? g1 + f91 : f91 + g1);
            const int line = g1First ? 3 : 2;
            if (c.inside) {
                readControl(control);
                EXPECT_EQ(Fint(91, 1), c.i);
                EXPECT_EQ(Fint(91, 2), c.j);
                EXPECT_FALSE(contains(log(), "rror")) << log();
                continue;
            }
            EXPECT_EXIT(readControl(control), ExitedWithCode(InputErrorExit), "");
            const std::vector<std::string> lines = linesOf(log());
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[lines.size() - 2], "In the control file, line " + std::to_string(line) + ": " + c.f91);
            EXPECT_EQ(lines.back().rfind(std::string("Error in control file: ") + c.f91 +
                                             ": the reference cell lies outside the largest grid G 1 51 11 "
                                             "holds (cells i 2 to 49, j 2 to 9)",
                                         0),
                      0u)
                << log();
        }
}

// A surface method a steady run cannot use is refused with its line, as a
// data set the reader refuses itself; the message stays the log's last line.
TEST_F(ControlValues, ASteadySurfaceMethodRefusedAfterReadingNamesItsLine) {
    for (const char* f36 : {"F 36 1", "F 36 5", "F 36 6", "F 36 10", "F 36 50", "F 36 20"}) {
        SCOPED_TRACE(f36);
        resetCaseState();
        const std::string control = std::string("T Reach\nG 1 23 8 11 1\nK 2 1 1\n") + f36 + "\nF 2 YWX\n";
        EXPECT_EXIT(readControl(control), ExitedWithCode(InputErrorExit), "");
        const std::vector<std::string> lines = linesOf(log());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], std::string("In the control file, line 4: ") + f36) << log();
        EXPECT_EQ(lines.back().rfind(std::string("Error in control file: ") + f36 + " ", 0), 0u) << log();
    }
}

}  // namespace control_values_test
}  // namespace
