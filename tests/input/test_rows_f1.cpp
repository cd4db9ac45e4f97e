// F data sets 1 to 99 of the control file: run letters and options, defaults,
// checks with their messages, and the effects on other parameters.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/input/kread.h"
#include "core/model/case_params.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace rows_f1_test {

using ::testing::ExitedWithCode;

namespace {
// A small grid keeps the arrays that kread allocates small.
const std::string SmallGrid = "G 1 10 10 11 1\n";

// Everything the F 1 to F 99 data sets can change.
struct Snapshot {
    // These vectors hold raw byte copies, so a comparison notices a changed parameter without this
    // test having to name it.
    std::vector<char> params, letters, options;
    // The six values stand in the order in which snapshot() lists them; the array length here and
    // there must stay the same, because they are copied and compared as one block.
    int flags[6];
    std::vector<int> k6;
    std::string name0;
};

// Copies the state instead of pointing at it, so a snapshot taken after one reading still holds
// that reading's values after resetCaseState() and a second readControl().
Snapshot snapshot() {
    Snapshot s;
    // Reading the object as characters makes the comparison bitwise: 0.0 and -0.0 count as
    // different. State kept outside Params is not covered by this copy, which is why the letters,
    // options, flags, schemes and name are added one by one below.
    const char* p = reinterpret_cast<const char*>(&Params);
    s.params.assign(p, p + sizeof Params);
    s.letters.assign(RunLetters, RunLetters + sizeof RunLetters);
    s.options.assign(RunOptions, RunOptions + sizeof RunOptions);
    const int flags[6] = {F7LetterPG, F4142Choice, F51Flag, F64Flag, F75Flag, F93Flag};
    std::memcpy(s.flags, flags, sizeof flags);
    s.k6.assign(K6Scheme, K6Scheme + 50);
    // Only the first name is kept; it is the one that EffectsOnOtherParameters finds set to the
    // temperature.
    s.name0 = ConstituentName[0];
    return s;
}

// A field added to Snapshot has to be added here too, or a difference in it passes unnoticed and
// the tests that compare snapshots still succeed.
bool operator==(const Snapshot& a, const Snapshot& b) {
    return a.params == b.params && a.letters == b.letters && a.options == b.options &&
           std::memcmp(a.flags, b.flags, sizeof a.flags) == 0 && a.k6 == b.k6 && a.name0 == b.name0;
}
}  // namespace

using RowsF1 = CaseFolderTest;

TEST_F(RowsF1, DefaultsWithoutDataSets) {
    CoriolisOn = 1;  // left from an earlier case
    // No resetCaseState() comes between the assignment above and this call, so the 0 expected next
    // shows that the reading itself clears the switch.
    readControl(SmallGrid);
    EXPECT_EQ(CoriolisOn, 0);
    EXPECT_EQ(Fletter(1), 'N');
    // Giving the length takes in the null characters; without it the string would end at the first
    // one and the remaining places would go unchecked.
    EXPECT_EQ(std::string(RunLetters, 20), std::string(20, '\0'));
    EXPECT_EQ(std::string(RunOptions + 1, 8), std::string(8, '\0'));
    EXPECT_DOUBLE_EQ(Freal(5), 1.0);
    EXPECT_EQ(Fletter(10), 'R');
    EXPECT_DOUBLE_EQ(Freal(11, 2), -0.047);
    EXPECT_DOUBLE_EQ(Freal(17), 1e-20);
    EXPECT_EQ(Fint(28, 2), 2);
    EXPECT_DOUBLE_EQ(Freal(47, 2), 1e10);
    EXPECT_EQ(Fint(58, 4), 1);
    EXPECT_EQ(Fint(64), 11);
    EXPECT_EQ(F64Flag, 0);
    EXPECT_EQ(MaxCeller, 50000);
    EXPECT_EQ(MaxFlater, 80000);
    EXPECT_EQ(Fint(65, 5), 1000);
    EXPECT_DOUBLE_EQ(Freal(82, 4), 3.33);
    EXPECT_DOUBLE_EQ(Freal(94, 1), -0.001);
    EXPECT_EQ(Fint(99), 1);
}

TEST_F(RowsF1, RunLettersAndRunOptions) {
    readControl(SmallGrid + "F 2 YWX\nF 7 PZ\n");
    // The blank after the data set number and the line end are stored with the letters, and blanks
    // fill the rest: 1 + 3 + 1 + 15 = 20 characters.
    EXPECT_EQ(std::string(RunLetters, 20), " YWX\n" + std::string(15, ' '));
    EXPECT_EQ(std::string(RunOptions + 1, 8), " PZ\n    ");
    EXPECT_EQ(F7LetterPG, 1);

    // Twenty characters at most; the rest of the line is scanned as usual.
    readControl(SmallGrid + "F 2 abcdefghijklmnopqrstuvw\nF 7 BEG\n");
    // The leading blank counts towards the twenty, so nineteen letters fit, a to s, and t to w are
    // dropped.
    EXPECT_EQ(std::string(RunLetters, 20), " abcdefghijklmnopqrs");
    EXPECT_EQ(Fint(182), 1);
    EXPECT_EQ(Fint(550), 1);
    EXPECT_EQ(F7LetterPG, 2);

    // A short line alone is not refused, since PZ passed above; PS differs from it only in its
    // second letter.
    const char* bad[] = {"F 7 PS\n", "F 7  F\n"};
    for (const char* text : bad) {
        // The reading ends its process, so the macro runs it in a child process. Memory changed
        // there is lost to the test, and the message is checked through the log instead.
        EXPECT_EXIT(readControl(SmallGrid + text), ExitedWithCode(InputErrorExit), "") << text;
        EXPECT_TRUE(endsWith(log(), "Error for F 7 data set in control file\n"
                                    "Use 10 spaces after the letters on the F 7 data set\n"))
            << text << log();
    }
}

TEST_F(RowsF1, WindowsLineEndsReadTheSame) {
    // Letters stand right before line ends, the second value of F 33 is on a line of its own, and
    // F 2 comes twice: places where a stray carriage return would show up.
    const std::string text = SmallGrid +
                             "F 2 YWX\nF 7 PB\nF 1 D\nF 10 S\nF 6 0.02\nG 3 0 1 2 3 4 5 6 7 8 9 10\n"
                             "F 33 0.5\n 4\nF 65 100000 200000 100000 10 10\nF 2 RW\n";
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    readControl(text);
    const Snapshot lf = snapshot();
    // Without this, a value that the second reading failed to set could still be there from the
    // first, and the snapshots would agree by mistake.
    resetCaseState();
    readControl(crlf);
    EXPECT_TRUE(snapshot() == lf);
    // The shorter second F 2 replaces the first completely: the fifth character is a blank, not
    // the line end left from YWX, and no carriage return is stored.
    EXPECT_EQ(std::string(RunLetters, 5), " RW\n ");
    EXPECT_EQ(Fletter(10), 'S');
}

TEST_F(RowsF1, UnknownNumbersAndLettersWithoutNumberChangeNothing) {
    readControl(SmallGrid + "F 8 0.2\nG 3 0 1 2 3 4 5 6 7 8 9 10\n");
    const Snapshot before = snapshot();
    resetCaseState();
    // A letter without a number is an ordinary character: the .5 and .7 after
    // it are not read for the data set before.
    readControl(SmallGrid + "F 8 0.2\nG 3 0 1 2 3 4 5 6 7 8 9 10\nF 29 5\nF 600 1\nF 0 3\nF -4 2\nF 97 1\n"
                "F .5\nG .7\nG 8 3\n");
    // The first reading had the same F 8 and G 3 rows, so equality means that the rows added after
    // them left no trace in the compared state.
    EXPECT_TRUE(snapshot() == before);
    // Each number is said once with its line; a letter without one is not.
    const long grid = static_cast<long>(std::count(SmallGrid.begin(), SmallGrid.end(), '\n'));
    std::string said;
    // The numbers count lines after the grid text. F 8 and G 3 take 1 and 2, so F 29 is 3; the
    // rows without a number take 8 and 9, so G 8 is 10.
    const std::pair<const char*, long> unknown[] = {{"F 29", 3}, {"F 600", 4}, {"F 0", 5},
                                                    {"F -4", 6}, {"F 97", 7},  {"G 8", 10}};
    for (const auto& [dataSet, line] : unknown)
        said += "Warning: data set " + std::string(dataSet) + " on line " + std::to_string(grid + line) +
                " is not used by this program\n";
    // The warnings are searched for as one joined string, so their order and their standing
    // directly after one another are checked too.
    EXPECT_TRUE(contains(log(), said)) << said << log();
    EXPECT_EQ(occurrences(log(), "Warning: data set"), 6) << log();

    // Values stop at the next data set.
    readControl("F 6 0.02\n" + SmallGrid);
    // Had the scan run on into "G 1 10 10", the second and third values would have become 1 and
    // 10.
    EXPECT_DOUBLE_EQ(Freal(6, 1), 0.02);
    EXPECT_DOUBLE_EQ(Freal(6, 2), 1.5);
    EXPECT_DOUBLE_EQ(Freal(6, 3), 0.3);
    EXPECT_EQ(ni, 10);
}

TEST_F(RowsF1, EffectsOnOtherParameters) {
    readControl(SmallGrid + "F 5 45\nF 16 0.05\nF 33 0.5 3\nF 36 11\nF 41 5\nF 42 -3\nF 51 1.5\nF 75 3\n"
                "F 65 100000 200000 100000 1 0\nF 67 1\nF 79 2 3\nF 86 0.2\nF 95 0.5 0.2\nF 93 5\n"
                "F 22 0.5 3\nF 47 0.1\n");
    // The 45 is taken as an angle in degrees; 0.7071 is its sine and also its cosine, so this
    // value cannot tell which of the two is stored.
    EXPECT_NEAR(Freal(5), 0.70710678, 1e-8);
    EXPECT_DOUBLE_EQ(Freal(202, 2), 0.05);
    EXPECT_DOUBLE_EQ(Freal(17), 0.5);
    EXPECT_EQ(Fint(33, 2), 3);
    EXPECT_EQ(Fint(36), 11);
    EXPECT_EQ(Fint(181), 1);
    EXPECT_EQ(Fint(157), 30);
    EXPECT_EQ(F4142Choice, 42);
    EXPECT_EQ(F51Flag, 1);
    EXPECT_EQ(CoriolisOn, 1);  // the velocity equations take the force
    EXPECT_EQ(F75Flag, 1);
    // The last two numbers of F 65, typed as 1 and 0, are both raised to 2, whereas low numbers
    // among the first three end the run, as RejectedDataSets shows.
    EXPECT_EQ(Fint(65, 4), 2);
    EXPECT_EQ(Fint(65, 5), 2);
    EXPECT_STREQ(ConstituentName[0], "Temperature        ");
    EXPECT_EQ(Fint(50), 1);
    EXPECT_EQ(nfractions, 3);
    EXPECT_DOUBLE_EQ(Freal(94, 1), 0.05);
    EXPECT_DOUBLE_EQ(Freal(94, 2), 0.2);
    EXPECT_EQ(Fint(92), 2);
    EXPECT_EQ(F93Flag, 1);
    EXPECT_DOUBLE_EQ(Freal(25, 1), 0.5);
    EXPECT_DOUBLE_EQ(Freal(25, 2), 3.0);
    // F 47 gave one number here, so the second keeps its default; the next reading gives both and
    // gets 2.
    EXPECT_DOUBLE_EQ(Freal(47, 2), 1e10);

    // Later data sets win, in file order.
    resetCaseState();
    readControl(SmallGrid + "F 86 0.2\nF 94 -0.001 0.03\nF 92 4\nF 95 0.5 0.2\nF 50 3\nF 67 1\nF 80 -1.5 2\n"
                "F 33 0.5 3\nF 36 15\nF 47 0.1 2\nF 27 3\n");
    // F 86 gave 0.2, but the second number of the later F 94 replaces it.
    EXPECT_DOUBLE_EQ(Freal(86), 0.03);
    // F 92 4 and F 50 3 stand before F 95 and F 67 yet keep their typed values; the first reading,
    // without those two rows, ended with 2 and 1.
    EXPECT_EQ(Fint(92), 4);
    EXPECT_EQ(Fint(50), 3);
    // This text has no F 51 row: the -1.5 comes from F 80, which also switches on the flag and the
    // Coriolis force checked next.
    EXPECT_DOUBLE_EQ(Freal(51), -1.5);
    EXPECT_EQ(F51Flag, 1);
    EXPECT_EQ(CoriolisOn, 1);
    EXPECT_EQ(Fint(181), 1);
    EXPECT_EQ(Fint(157), 0);
    EXPECT_DOUBLE_EQ(Freal(47, 2), 2.0);
    EXPECT_NE(log().find("Using SOU scheme for sediment calculations\n"), std::string::npos);
}

TEST_F(RowsF1, F63AndF64SetTheirFlags) {
    readControl(SmallGrid + "F 37 2\nF 63 1\n");
    EXPECT_EQ(K6Scheme[7], 1);
    EXPECT_EQ(K6Scheme[8], 1);
    EXPECT_EQ(K6Scheme[9], 1);

    resetCaseState();
    readControl(SmallGrid + "F 63 5\n");
    EXPECT_EQ(K6Scheme[7], 0);
    EXPECT_EQ(K6Scheme[8], 0);

    struct Case { int algorithm, flag; };
    // The flag follows no single threshold: it changes between 8 and 9, 13 and 14, 37 and 38, 38
    // and 39, and 99 and 100, so a change to the rule should keep these neighbours apart.
    const Case cases[] = {{0, 1}, {2, 1}, {3, 0}, {4, 0}, {8, 0}, {9, 1}, {12, 0}, {13, 0}, {14, 1}, {20, 1},
                          {33, 0}, {37, 1}, {38, 0}, {39, 1}, {99, 1}, {100, 0}, {500, 0}};
    // The data set alone: the checks after reading refuse 20, 39 and 99 (no
    // vertical algorithm) unless F 137 or F 488 builds the grid.
    for (const Case& c : cases) {
        // Several cases expect 0 right after one that expects 1, such as 3 after 2, so a flag left
        // over from the case before must not decide the result.
        resetCaseState();
        feedDataSets("F 64 " + std::to_string(c.algorithm) + "\n");
        EXPECT_EQ(F64Flag, c.flag) << c.algorithm;
    }
}

TEST_F(RowsF1, RejectedDataSets) {
    struct Case {
        const char* text;
        const char* message;  // the end of the log
    };
    // Some rows fail by value and others by how many numbers they give: F 82 is refused after 3 of
    // 5 numbers, and also with 5 of 5 when the values themselves are not accepted.
    const Case cases[] = {
        {"F 15 -1\n", "Error for F 15 in control"},
        {"F 24 21\n", "Error for F 24 in control"},
        {"F 36 201\n", "Error for F 36 in control"},
        {"F 64 501\n", "Error for F 64 in control"},
        {"F 8 1.5\n", "Error for F 8 in control"},
        {"F 10 Q\n", "Error for F 10 in control"},
        {"F 12 0\n", "Error for F 12 in control"},
        {"F 25 0.5 2 0.5 0.8 8\n", "Error for F 25 in control"},
        {"F 30 0 0 7\n", "Error for F 30 in control"},
        {"F 51 -2.5\n", "Error for F 51 in control"},
        {"F 52 0.5 1.5 1\n", "Error for F 52 in control"},
        {"F 52 0.5 1\n", "Error for F 52 in control"},
        {"F 53 100 100 0 1\n", "Error for F 53 in control"},
        {"F 69 1 2 3\n", "Error for F 69 in control"},
        {"F 79 0 51\n", "Error for F 79 in control"},
        {"F 33 0 1\n", "Error for F 33 in control"},
        {"F 33 0.5\n", "Two numbers are required on F 33 data set\n"},
        {"F 65 100 3 100 10 10\n", "Error for F 65 in control: too low numbers"},
        {"F 65 100000 200000 100000\n", "Error for F 65 in control: Have only read 3 numbers."},
        {"F 82 -0.5 10 -1.5\n", "Error for F 82 in control, have read 3 of 5 floating point numbers,"},
        {"F 82 1 10 -1.5 3 0\n", "Error for F 82 in control, have read 5 of 5 floating point numbers,"},
        // The refusal names the value given.
        {"F 56 202 1\n", "Error for F 56/F 37 data sets: F 56 202 should only be used with F 37 3\n\n"},
        {"F 56 203 1\n", "Error for F 56/F 37 data sets: F 56 203 should only be used with F 37 3\n\n"},
        {"F 56 204 1\n", "Error for F 56/F 37 data sets: F 56 204 should only be used with F 37 3\n\n"},
        {"F 56 205 1\n", "Error for F 56/F 37 data sets: F 56 205 should only be used with F 37 3\n\n"},
        {"F 99 0\n", "Error for F 99 in control"},
        // F 26 is a solid volume fraction: nothing near 0, nothing at 1 or above.
        {"F 26 0\n", "the solid volume fraction of the deposited bed is 0; it must lie between 0.05 and 0.99\n"},
        {"F 26 1e-300\n", "deposited bed is 1e-300; it must lie between 0.05 and 0.99\n"},
        {"F 26 0.049\n", "deposited bed is 0.049; it must lie between 0.05 and 0.99\n"},
        {"F 26 1\n", "deposited bed is 1; it must lie between 0.05 and 0.99\n"},
        {"F 26 1.2\n", "deposited bed is 1.2; it must lie between 0.05 and 0.99\n"},
        {"F 26 -0.5\n", "deposited bed is -0.5; it must lie between 0.05 and 0.99\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(readControl(SmallGrid + c.text), ExitedWithCode(1), "") << c.text;
        // Matching the end of the log, not just some part of it, also requires that nothing is
        // written after the refusal.
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.message))) << c.text << log();
    }
    // Accepted at the edges of their ranges (F 36 200 names no surface
    // method: under a rigid lid, K 2 0 0, a steady run takes it).
    readControl(SmallGrid +
                "F 15 20\nF 36 200\nK 2 0 0\nF 64 500\nF 8 0\nF 12 5\nF 52 1e-7 1 -1\nF 56 100 50\nF 26 0.05\n");
    // These limits are inclusive: F 36 200 and F 64 500 pass here, while 201 and 501 are refused
    // above.
    EXPECT_EQ(Fint(15), 20);
    EXPECT_DOUBLE_EQ(Freal(52, 3), -1.0);
    EXPECT_DOUBLE_EQ(Freal(26), 0.05);
    // The upper limit of F 26 needs a reading of its own, as the one before used its F 26 row for
    // the lower limit.
    readControl(SmallGrid + "F 26 0.99\n");
    EXPECT_DOUBLE_EQ(Freal(26), 0.99);
}

}  // namespace rows_f1_test
}  // namespace
