// Values of the control file that are not wholly numbers: a letter O for a
// zero, a comma for the decimal point, an exponent without digits, a second
// point. Each was read as the number before it, with no word; now the data
// set is refused with its own message, the log's last line, after a line that
// names the data set's line and its text. Valid values, with the remarks the
// reader allows after them, read as before.
#include "support/case_folder.h"
#include "support/text_search.h"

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
    const char* const values[] = {"1O.0", "1,0", "0.O5", "3e", "1.5.2"};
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
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[lines.size() - 2], "In the control file, line 4: " + line) << text;
            EXPECT_EQ(lines.back(), d.message) << text;
        }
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

}  // namespace control_values_test
}  // namespace
