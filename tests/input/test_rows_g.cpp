// G data sets of the control file: sizes, levels, counted lists, output
// variables and the single data sets with reading rules of their own.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/input/kread.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/scanner.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
namespace rows_g_test {

using ::testing::ExitedWithCode;

namespace {
// Returns n copies of line joined together, or an empty string when n is zero or negative.
// CountedListsStopAtTheirCapacity uses it to fill a list to its last free record.
std::string repeat(const std::string& line, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += line;
    return s;
}

// A small grid so that the index checks are easy to hit.
const std::string SmallGrid = "G 1 10 10 11 3\n";

// The exitCode field is not compared as it stands: the loops pass it through exitStatus first. In
// the same way message goes through asLogEnd and is matched against the end of the log, so text
// logged earlier does not matter.
struct Rejection {
    const char* text;     // data sets after SmallGrid
    const char* message;  // the end of the log
    int exitCode;
};
}  // namespace

using RowsG = CaseFolderTest;

// Two sizes are given and nk and nfractions must still come out as 11 and 1, so G 1 may stop early
// without an error.
TEST_F(RowsG, G1SetsSizesAndKeepsMissingValues) {
    readControl("G 1 10 20\n");
    EXPECT_EQ(ni, 10);
    EXPECT_EQ(nj, 20);
    EXPECT_EQ(nk, 11);
    EXPECT_EQ(nfractions, 1);

    // One value is wrong in each row and the others are valid, so the reason names the position
    // that was tested. The limits for the first three are exclusive: 3 is refused for the 1st and
    // 2nd values and 1 for the 3rd. The 4th has an inclusive range, hence the rows with 51 and -1
    // on either side of 0 to 50.
    const struct {
        const char* text;
        const char* reason;
    } bad[] = {{"G 1 3 10 11 1\n", "the 1st value, 3, is outside its range, above 3"},
               {"G 1 10 3 11 1\n", "the 2nd value, 3, is outside its range, above 3"},
               {"G 1 10 10 1 1\n", "the 3rd value, 1, is outside its range, above 1"},
               {"G 1 10 10 11 51\n", "the 4th value, 51, is outside its range, 0 to 50"},
               {"G 1 10 10 11 -1\n", "the 4th value, -1, is outside its range, 0 to 50"}};
    for (const auto& b : bad) {
        // EXPECT_EXIT runs the statement in a child process, so the globals it changes are lost
        // and the test goes on with the state it had. The empty pattern accepts whatever goes to
        // stderr; the wording is checked through log() afterwards.
        EXPECT_EXIT(readControl(b.text), ExitedWithCode(1), "") << b.text;
        // Why, the data set's line, then the message, right after the banner.
        EXPECT_TRUE(endsWith(log(), "KOBRU 2.586 output file. 4. June 2024.\nIn kread \n\nError in control file: G 1: " +
                                        std::string(b.reason) + "\nIn the control file, line 1: " + b.text +
                                        "Input error for G 1 in control\n"))
            << b.text << log();
    }
}

// With nk = 4 the data set needs four levels, stored from index 1. Levels 2 and 3 are both 1, so
// equal neighbours pass and a falling level does not.
TEST_F(RowsG, G3LevelsAndG30) {
    feedDataSets("G 1 10 10 4 1\nG 3 0 1 1 2.5\n");
    EXPECT_DOUBLE_EQ(G3Level[1], 0.0);
    EXPECT_DOUBLE_EQ(G3Level[3], 1.0);
    EXPECT_DOUBLE_EQ(G3Level[4], 2.5);
    EXPECT_DOUBLE_EQ(G3FirstValue, 0.0);
    EXPECT_EQ(G3Flag, 1);

    // The value 7 is a marker that reading would not produce by chance: it has to survive G 30,
    // which replaces the levels but leaves G3Flag and G3FirstValue alone. No G 1 is repeated here,
    // since nk = 4 is still in force from the data sets fed above.
    G3Flag = 7;
    feedDataSets("G 30 0.5 0.6 0.7 0.8\n");
    EXPECT_DOUBLE_EQ(G3Level[1], 0.5);
    EXPECT_DOUBLE_EQ(G3Level[4], 0.8);
    EXPECT_DOUBLE_EQ(G3FirstValue, 0.0);
    EXPECT_EQ(G3Flag, 7);

    // In the first row level 3 falls from 1 to 0.5, and in the second it cannot be read as a
    // number; both are reported with j= 3. In the last row G 3 and G 30 have eleven levels each
    // and differ in the first one, 5 against 4. Starting below G 3 is refused, while the G 30
    // above, starting at 0.5 over a G 3 start of 0, is accepted.
    const Rejection cases[] = {
        {"G 3 0 1 0.5 2\n", "Input error for G 3 in control, j= 3\n", 1},
        {"G 3 0 1 x\n", "Input error for G 3 in control, j= 3\n", 1},
        {"G 3 5 6 7 8 9 10 11 12 13 14 15\nG 30 4 6 7 8 9 10 11 12 13 14 15\n", "Input error for G 30 in control", 1},
    };
    for (const Rejection& c : cases) {
        EXPECT_EXIT(feedDataSets(SmallGrid + c.text), ExitedWithCode(exitStatus(c.exitCode)), "") << c.text;
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.message))) << c.text << log();
    }
}

TEST_F(RowsG, G3TableHoldsTheLargestLevelCount) {
    std::string text = "G 1 10 10 4997 1\nG 3";
    // Each level equals its own index, so a shift by one in the storing would show in the last
    // entry.
    for (int k = 1; k <= 4997; ++k) text += " " + std::to_string(k);
    feedDataSets(text + "\n");
    EXPECT_DOUBLE_EQ(G3Level[4997], 4997.0);
    // Reading this entry means the table must have at least 4999 elements. It has to stay zero,
    // which shows that nothing is written past the last level.
    EXPECT_DOUBLE_EQ(G3Level[4998], 0.0);

    // More levels than the table holds are refused before anything is read.
    EXPECT_EXIT(feedDataSets("G 1 10 10 6000 1\nG 3 0 1\n"), ExitedWithCode(1), "");
    // A search in the whole log, not at its end, so this check does not depend on what may follow
    // the message.
    EXPECT_NE(log().find("Input error for G 3 in control"), std::string::npos) << log();
}

// Every row goes through two rounds: the list is filled exactly to its capacity and the count
// compared, then the same text plus one more data set must end the process with the row's message.
TEST_F(RowsG, CountedListsStopAtTheirCapacity) {
    struct ListCase {
        const char* line;      // one accepted data set
        // A pointer to the global counter lets one loop read the right count after the data sets
        // are fed, whichever list the row is about.
        const int* count;      // records stored
        int capacity;
        // G 10 needs this field because G 11 adds to the same list and count: after 19 G 10 data
        // sets the first G 11 is one too many, and the message then names G 11.
        const char* extra;     // the data set beyond the capacity (null: line again)
        const char* message;
        int exitCode;
    };
    const ListCase cases[] = {
        {"G 7 1 2 3 4 5 6 7 8 0.1 0.2 0.3 0.4\n", &G7Count, 19, nullptr,
         "Input error for G 7 in control\nData sets must not exceed 19\n", 1},
        {"G 10 2 3 2 3 2 3 0.5\n", &G10Count, 19, "G 11 2 3 2 3 2 3 0.5 0.7\n",
         "Input error for G 11 in control\nData sets must not exceed 19\n", 1},
        {"G 12 1 0.5 0.2 0.3\n", &G12Count, 19, nullptr,
         "Input error for G 12 in control\nData sets must not exceed 19\n", 1},
        {"G 13 1 2 3 2 3 2 3\n", &G13Count, 499, nullptr,
         "Input error for G 13 in control\nData sets must not exceed 499\n", 1},
        {"G 14 1 2 2 2\n", &G14Count, 29, nullptr, "Input error for G 14 in control\nData sets must not exceed 29\n", 1},
        {"G 18 1 2 3 4 5 6\n", &G18Count, 19, nullptr, "Increase array for G 18 and recompile\n", 1},
        {"G 22 2 3 2 3 0 1 0.5\n", &G22Count, 19, nullptr,
         "Input error for G 22 in control\nNumber of data sets must not exceed 19\n", 1},
        {"G 28 2 3 2 3 1.0 2.0 1.5\n", &G28Count, 20, nullptr, "Error for G 28 in the control file, 21 occurrence\n", 1},
        {"G 41 0 2 1 0 0 1\n", &G41Count, 10, nullptr, "Input error for G 41 in control - too many data sets", 1},
        {"G 42 1 2\n", &G42Count, 20, nullptr, "Too many G 42 data sets\n", 1},
    };
    for (const ListCase& c : cases) {
        // Counts add up over successive calls of feedDataSets, so without this reset the records
        // of an earlier round would still take up room.
        resetCaseState();
        const std::string full = SmallGrid + repeat(c.line, c.capacity);
        feedDataSets(full);
        EXPECT_EQ(*c.count, c.capacity) << c.line;
        // The child process starts with the parent's state. Were the list still full from the
        // round above, the first data set would be refused instead of the one beyond the capacity.
        resetCaseState();
        EXPECT_EXIT(feedDataSets(full + (c.extra ? c.extra : c.line)), ExitedWithCode(exitStatus(c.exitCode)), "") << c.line;
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.message))) << c.line << log();
    }
}

// Upper indexes go one past the sizes of SmallGrid: 11 for i and j and 12 for k are accepted, as
// in the G 13 and G 14 data sets.
TEST_F(RowsG, RecordsHoldTheirValues) {
    feedDataSets(SmallGrid +
           "G 7 1 2 3 4 5 6 7 8 0.1 0.2 0.3 0.4\n"
           "G 10 2 3 4 5 6 7 0.5\nG 11 3 4 5 6 7 8 0.25 0.75\n"
           "G 12 4 0.1 0.2 0.3\nG 13 2 2 11 3 11 2 12\nG 14 6 11 11 12\n"
           "G 18 0.1 0.2 0.3 1000 0.01 0.001\nG 22 2 10 3 10 -1 1 0.7\n"
           "G 28 2 8 3 8 100.5 3 1\nG 41 2 3 10 1 5 2 0 3\nG 42 -5 6\n");
    // Records of G 7 to G 22 are counted from 1, those of G 28, G 41 and G 42 from 0. Within a G 7
    // record the integers and reals are counted from 0 again.
    EXPECT_EQ(G7List[1].i[0], 1);
    EXPECT_EQ(G7List[1].i[7], 8);
    EXPECT_DOUBLE_EQ(G7List[1].r[3], 0.4);
    EXPECT_DOUBLE_EQ(G10List[1].r[0], 0.5);
    // G 10 gives a single real, 0.5, and the second one is filled in as 2.0. G 11 gives both, and
    // its record follows in the same list as number 2.
    EXPECT_DOUBLE_EQ(G10List[1].r[1], 2.0);
    EXPECT_EQ(G10List[2].klast, 8);
    EXPECT_DOUBLE_EQ(G10List[2].r[1], 0.75);
    EXPECT_EQ(G12List[1].code, 4);
    // Concentrations are stored from index 1, one for each of the three fractions in SmallGrid, so
    // 0.3 is the last.
    EXPECT_DOUBLE_EQ(G12List[1].value[3], 0.3);
    EXPECT_EQ(G13List[1].klast, 12);
    EXPECT_EQ(G14List[1].k, 12);
    EXPECT_DOUBLE_EQ(G18List[1].value[3], 1000.0);
    EXPECT_DOUBLE_EQ(G22List[1].coefficient, 0.7);
    EXPECT_EQ(G28Count, 1);
    EXPECT_DOUBLE_EQ(G28List[0].a, 100.5);
    EXPECT_EQ(G41List[0].variable, 2);
    // After the variable 2 and the point count 3 come the pairs 10 1, 5 2 and 0 3, so point[2]
    // holds coordinate 0 and value 3.
    EXPECT_DOUBLE_EQ(G41List[0].point[2].coordinate, 0.0);
    EXPECT_DOUBLE_EQ(G41List[0].point[2].value, 3.0);
    EXPECT_EQ(G42List[0].first, -5);
}

TEST_F(RowsG, SingleDataSetsStoreTheirValues) {
    Fint(65) = 500;  // MaxCeller for the G 6 reference cell
    feedDataSets(SmallGrid +
           "G 2 2 10 3 10\nG 4 1 2 3 0.1 0.2 0.3\nG 5 0 14 1 14 2 15 0.4 0.5 0.6\n"
           "G 6 500 1 2 10 1e7\nG 9 10\nG 25 3 1 20 0\nG 26 2 1 10\nG 29 2 10 2 10\n"
           "G 31 20 2.5\nG 31 4 0\nG 40 2 10 1 5 2\n");
    EXPECT_EQ(Gint(2, 4), 10);
    EXPECT_EQ(Gint(4, 3), 2);  // G 5's first indexes are G 4's
    EXPECT_EQ(Gint(5, 6), 15);
    // G 4 gave 0.1, 0.2 and 0.3, and G 5 wrote 0.4, 0.5 and 0.6 over them: both share G45Values
    // and the later data set wins.
    EXPECT_DOUBLE_EQ(G45Values[1], 0.4);
    EXPECT_DOUBLE_EQ(G45Values[3], 0.6);
    EXPECT_EQ(Gint(6, 1), 500);
    EXPECT_DOUBLE_EQ(Greal(6, 5), 1e7);
    EXPECT_EQ(Gint(9), 10);
    // The leading 3 is the number of values that follow, stored from index 1: 1, 20 and 0. Entry 4
    // lies beyond them and stays 0.
    EXPECT_EQ(BlockGroup[2], 20);
    EXPECT_EQ(BlockGroup[4], 0);
    EXPECT_EQ(G26Flag[2], 10);
    EXPECT_EQ(Gint(29, 2), 10);
    EXPECT_DOUBLE_EQ(G31Factor[20], 2.5);
    EXPECT_DOUBLE_EQ(G31Factor[4], 0.0);
    // Factor 19 was not given, so it keeps its default 1, next to factor 20, the highest index
    // used here; 21 is refused in BadValuesAreRejected.
    EXPECT_DOUBLE_EQ(G31Factor[19], 1.0);
    EXPECT_EQ(Gint(40), 2);
    EXPECT_DOUBLE_EQ(G40Points[1].value, 2.0);

    // G 62: the G 6 integers, F 250, the G 6 reals.
    feedDataSets("G 62 7 8 9 4 0.5 5\n");
    EXPECT_EQ(Gint(6, 1), 7);
    EXPECT_EQ(Gint(6, 3), 9);
    EXPECT_EQ(Fint(250), 4);
    EXPECT_DOUBLE_EQ(Greal(6, 4), 0.5);
    EXPECT_DOUBLE_EQ(Greal(6, 5), 5.0);
}

// Every factor of the inflow concentrations is 1 unless G 31 gives it, the
// last one included.
TEST_F(RowsG, G31FactorsDefaultToOne) {
    feedDataSets(SmallGrid + "G 31 4 0.5\n");
    for (int k = 1; k <= MaxG31; ++k) EXPECT_DOUBLE_EQ(G31Factor[k], k == 4 ? 0.5 : 1.0) << k;
}

// Indexes are checked against the sizes in force when G 13 is read. The record with ilast 301 is
// kept even though the G 1 after it sets ni to 10, so a later G 1 does not check stored records
// again.
TEST_F(RowsG, G13BeforeG1UsesTheDefaultSizes) {
    feedDataSets("G 13 0 2 301 2 301 2 12\nG 1 10 10 11 1\n");
    EXPECT_EQ(G13Count, 1);
    EXPECT_EQ(G13List[1].ilast, 301);
    EXPECT_EXIT(feedDataSets("G 13 0 2 302 2 3 2 3\n"), ExitedWithCode(1), "");
    EXPECT_TRUE(endsWith(log(), "Input error for G 13 in control\n")) << log();
}

TEST_F(RowsG, BadValuesAreRejected) {
    // Many rows sit just past a limit that other tests here reach: the second index 16 of G 5
    // against 15, level 11 of G 9 against 10, the last k of 13 in G 11 and G 14 against nk + 1 =
    // 12, and number 21 of G 31 against 20. The G 62 row with five values tests the count, the one
    // ending in 20 the value itself.
    const Rejection cases[] = {
        {"G 2 1 5 2 5\n", "Input error for G 2 in control", 1},
        {"G 4 0 0 16\n", "Input error for G 4 in control", 1},
        {"G 5 -1 1 0 1 0 1\n", "Input error for G 5 in control\nWrong first indexes", 1},
        {"G 5 0 1 0 1 0 16\n", "Input error for G 5 in control\nWrong second indexes", 1},
        {"G 5 2 1 0 1 0 1\n", "Input error for G 5 in control\nWrong match beween indexes", 1},
        {"G 6 50001 0 0 0.5 0.01\n", "Input error for G 6 in control\n", 1},
        {"G 6 0 0 0 0.000001 0.01\n", "Input error for G 6 in control\n", 1},
        {"G 62 1 2 3 4 0.5\n", "Input error for G 62 in control. Have you provided 6 parameters?\n", 1},
        {"G 62 1 2 3 4 0.5 20\n", "Input error for one of the values on the G 62 data set in the in control file\n", 1},
        {"G 9 11\n", "Error for G 9 in control", 1},
        {"G 10 1 3 2 3 2 3 0.5\n", "Input error for G 10 in control", 1},
        {"G 11 2 3 2 3 2 13 0.5 1\n", "Input error for G 11 in control", 1},
        {"G 12 0 0.5\n", "Input error for G 12, first parameter, in control", 1},
        {"G 12 1 0.5 1.5\n", "Input error for G 12, concentration, in control", 1},
        {"G 13 5 2 3 2 3 2 3\n", "Input error for G 13 in control", 1},
        {"G 14 1 2 2 13\n", "Input error for G 14 in control", 1},
        {"G 22 2 3 2 3 1 0 0.5\n", "Input error for G 22 in control\n", 1},
        {"G 28 2 3 2 9 1 2 2\n", "Error for G 28 in the control file, 1 occurrence\n", 1},
        {"G 28 2 3 2 3 1 2\n", "Error for G 28 in the control file, 1 occurrence\n", 1},
        {"G 29 2 3 2\n", "Error for G 29 in control file\n\n", 1},
        {"G 31 21 1\n", "Input error for G 31 in control - first parameter", 1},
        {"G 31 3 -1\n", "Input error for G 31 in control - second parameter", 1},
        {"G 40 50\n", "Input error for G 40 in control", 1},
        {"G 41 -1 2\n", "Input error for G 41 in control", 1},
        {"G 41 1 50\n", "Input error for G 41 in control", 1},
        {"G 25 100\n", "Error first integer on G 25 data set\n", 1},
        {"G 25 3 1 21 1\n", "Error for integer no. 3 on G 25 data set\n", 1},
        {"G 26 91\n", "Error first integer on G 26 data set\n", 1},
        {"G 26 2 1 x\n", "Error after reading 3 integer in the G 26 data set\n", 1},
    };
    for (const Rejection& c : cases) {
        // No reset is needed between the rows, because each one is read in its own child process
        // and the state here does not change.
        EXPECT_EXIT(feedDataSets(SmallGrid + c.text), ExitedWithCode(exitStatus(c.exitCode)), "") << c.text;
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.message))) << c.text << log();
    }
}

// Z takes an extra integer, the subcode, so Z 100 1 0 is one variable with subcode 100, level 1
// and size 0. The other letters take two integers, level and size, and their subcode is 0.
TEST_F(RowsG, G24OutputVariables) {
    Fint(236) = 1;   // slides
    Fint(134) = 20;  // bed layers: levels up to 20
    feedDataSets(SmallGrid + "G 24 4 Z 100 1 0 c 2 3 M 0 0 q 15 1\n");
    ASSERT_EQ(Gint(24), 4);
    EXPECT_EQ(ExportVariables[0].letter, 'Z');
    EXPECT_EQ(ExportVariables[0].subcode, 100);
    EXPECT_EQ(ExportVariables[0].level, 1);
    EXPECT_EQ(ExportVariables[1].letter, 'c');
    EXPECT_EQ(ExportVariables[1].size, 3);
    EXPECT_EQ(ExportVariables[1].subcode, 0);
    EXPECT_EQ(ExportVariables[3].level, 15);

    // A later G 24 replaces the list; n = 0 gives none.
    feedDataSets("G 24 1 u 0 0\n");
    EXPECT_EQ(Gint(24), 1);
    EXPECT_EQ(ExportVariables[0].letter, 'u');
    EXPECT_EQ(ExportVariables[1].letter, '\0');
    feedDataSets("G 24 0\n");
    EXPECT_EQ(Gint(24), 0);
}

TEST_F(RowsG, G24Rejections) {
    // F 236 is not set here, so Z and M are refused. Z 99 fails on its extra integer, while Z 101
    // passes that check and fails on the missing slides, so the integer is tested first. For c,
    // level 12 is above nk = 11 and size 4 is above the three fractions. The last c row stops one
    // integer short and gets the same message as a wrong value.
    const Rejection cases[] = {
        {"G 24 -1\n", "The G 24 data set has to include a positive integer first\n", 1},
        {"G 24 x\n", "The G 24 data set has to include a positive integer first\n", 1},
        {"G 24 300\n", "Too many points in G 24 data set\n", 1},
        {"G 24 1 Z 99 0 0\n", "Error for G 24 data set. The Z variable needs an extra integer\n\n", 1},
        {"G 24 1 Z 101 0 0\n", "Error for G 24 data set. The Z variable is only used with slides\n\n", 1},
        {"G 24 1 M 0 0\n", "Error for G 24 data set. The M variable is only used with slides\n\n", 1},
        {"G 24 1 c 12 0\n", "Error in G 24 data set, variable no. 1\n", 1},
        {"G 24 2 c 0 0 c 0 4\n", "Error in G 24 data set, variable no. 2\n", 1},
        {"G 24 2 c 0 0 c 0\n", "Error in G 24 data set, variable no. 2\n", 1},
        {"G 24 1 N 0 0\n", "Error in G 24 data set. The N variable can not be used when the F 37 data set is not 3\n", 1},
        {"G 24 1 j 0 0\n",
         "Error in G 24 data set. The j variable can only be used when the F 385 data set is above zero\n", 1},
    };
    for (const Rejection& c : cases) {
        EXPECT_EXIT(feedDataSets(SmallGrid + c.text), ExitedWithCode(exitStatus(c.exitCode)), "") << c.text;
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.message))) << c.text << log();
    }
    // N and j with their data sets.
    Fint(37) = 3;
    Fint(385) = 1;
    feedDataSets(SmallGrid + "G 24 2 N 0 0 j 11 3\n");
    EXPECT_EQ(ExportVariables[1].letter, 'j');
}

// Before any G 27 the first partition is -1. F 308 tells how many integers G 27 must have, so it
// is set first. The repeated 20 is accepted: rising order here means not falling.
TEST_F(RowsG, G27PartitionsInRisingOrder) {
    EXPECT_EQ(G27Partition[0], -1);
    Fint(308) = 4;
    feedDataSets("G 27 10 20 20 30\n");
    EXPECT_EQ(G27Partition[0], 10);
    EXPECT_EQ(G27Partition[3], 30);

    struct Case {
        int partitions;
        const char* text;
        const char* message;
    };
    // The rows fail for different reasons: 30 followed by 20 falls, two integers are given where
    // four are needed, one partition is too few, and 1000 are more than the array has room for.
    const Case cases[] = {
        {4, "G 27 10 30 20 40\n", "Error in G 27 data set: integers have to be givein in rising order\n\n"},
        {4, "G 27 10 20\n", "Error for G 27 data set: only 2 integers are present.Required number of integers are 4\n\n"},
        {1, "G 27 10\n",
         "Error for G 27 data set in control file. The F 308 data set\n"
         "must be present in the control file and have an integer above 1\n\n"},
        {1000, "G 27 10\n", "Error for MPI parameters: recompile with increased divisionMPI array\n\n"},
    };
    for (const Case& c : cases) {
        // Set in the test process before the child starts, so the child reads G 27 with this
        // number of partitions.
        Fint(308) = c.partitions;
        EXPECT_EXIT(feedDataSets(c.text), ExitedWithCode(InputErrorExit), "") << c.text;
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.message))) << c.text << log();
    }
}

TEST_F(RowsG, G50AndG51ReportBadValuesAndReadOn) {
    // The check below compares the whole log and not only its end, so the test begins with an
    // empty file.
    writeFile("ravavu", "");
    feedDataSets(SmallGrid + "G 50 0 1 3 2 0 0 0 0 0 1\nG 51 0.5 -1 2\n");
    // The bad values are stored all the same and reading goes on to G 51, so these two data sets
    // warn where others end the run. In the G 50 message positions count from 0, so the 3 in
    // Gint(50, 3) is no. 2; in the G 51 message they count from 1.
    EXPECT_EQ(Gint(50, 3), 3);
    EXPECT_EQ(Gint(50, 10), 1);
    EXPECT_DOUBLE_EQ(G51Factor[2], -1.0);
    EXPECT_DOUBLE_EQ(G51Factor[3], 2.0);
    EXPECT_EQ(log(),
              "Error for G 50 data set in control file\nInteger no. 2 = 3\n"
              "Error for G 51 data set in control file\nInteger no. 2 = -1.000000\n");
}

// Fifty is the largest number of fractions G 1 accepts. Values are stored from index 1, so each
// list needs 51 elements. The G 12 concentrations add up to 25 and still pass: each is checked by
// itself, not their sum.
TEST_F(RowsG, ListsOfFiftyFractionsHaveRoom) {
    std::string values;
    for (int f = 1; f <= 50; ++f) values += " 0.5";
    feedDataSets("G 1 10 10 11 50\nG 4 1 1 1" + values + "\nG 51" + values + "\nG 12 1" + values + "\n");
    EXPECT_DOUBLE_EQ(G45Values[50], 0.5);
    EXPECT_DOUBLE_EQ(G51Factor[50], 0.5);
    EXPECT_DOUBLE_EQ(G12List[1].value[50], 0.5);
}

}  // namespace rows_g_test
}  // namespace
