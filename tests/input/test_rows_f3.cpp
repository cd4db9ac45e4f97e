// F data sets 301 to 551: known numbers, defaults, rejections with their
// exact lines and exit codes, special readers and effects on other data sets.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/input/dataset_table.h"
#include "core/input/kread.h"
#include "core/model/case_params.h"

#include <cmath>
#include <string>

namespace {
namespace rows_f3_test {

using ::testing::ExitedWithCode;

namespace {
// A small grid keeps the allocation after reading quick.
const std::string Grid = "G 1 10 5 11 1\n";

// One control text that must end the program, shared by the two rejection tests below. Both put
// the grid line in front, so limits that depend on the grid are tested against its size.
struct Rejection {
    const char* control;  // data sets after the grid line
    // Converted by exitStatus before it is compared with the status of the child process.
    int exitCode;
    const char* lastWords;  // the log ends with exactly this text
};
}  // namespace

using RowsF3 = CaseFolderTest;

// Sweeps the whole range of numbers through findRow, then reads a control text in which three
// unknown numbers come before a known one.
TEST_F(RowsF3, KnownAndUnknownNumbers) {
    for (int n = 300; n <= 551; ++n) {
        // These four are the only gaps from 300 to 551, so a new row for one of them, or a lost
        // row elsewhere, fails here.
        const bool unknown = n == 300 || n == 302 || n == 307 || n == 321;
        EXPECT_EQ(findRow('F', n) == nullptr, unknown) << "F " << n;
    }
    // An unknown number reads nothing: its values are ordinary characters.
    readControl(Grid + "F 302 5\nF 307 1 2\nF 321 7\nF 301 4\n");
    // The default is 1e10, so 4 shows that the stray values before it did not disturb the reader.
    EXPECT_DOUBLE_EQ(Freal(301), 4.0);
}

// Reads the grid alone and compares selected positions. The tables also carry some zero defaults,
// such as F 308 and F 386; a position that is not listed is simply not checked.
TEST_F(RowsF3, DefaultsOfEveryNonZeroParameter) {
    readControl(Grid);
    // pos counts from 1 over all parameters of a data set, integers and reals together. F 368
    // therefore has its positions 1 and 6 in this table and 2 to 5 in the table of reals.
    struct IntDefault { int n, pos, value; };
    const IntDefault ints[] = {
        {331, 1, 2}, {342, 1, 1}, {353, 1, 1}, {368, 1, 2}, {368, 6, 4}, {371, 1, 0}, {374, 1, 1},
        {389, 1, 1000000}, {403, 1, 1}, {416, 1, 0}, {441, 1, 1}, {446, 1, 1}, {452, 3, 9}, {454, 1, 1},
        {465, 1, 200}, {465, 2, 200}, {467, 1, 1}, {468, 1, 100}, {487, 1, 1}, {490, 1, 1}, {506, 1, 1},
        {516, 1, 1}, {516, 2, 1}, {516, 3, 1}, {520, 1, 3}, {533, 1, 1}, {412, 1, 1},
        {308, 1, 0}, {329, 1, 0}, {386, 1, 0}, {386, 2, 0}, {419, 1, 0}, {488, 1, 0}, {493, 1, 0},
    };
    for (const IntDefault& d : ints) EXPECT_EQ(Fint(d.n, d.pos), d.value) << "F " << d.n << " pos " << d.pos;

    struct RealDefault { int n, pos; double value; };
    const RealDefault reals[] = {
        {301, 1, 1e10}, {326, 1, 1}, {332, 1, 1}, {334, 1, 1}, {334, 2, 0.2}, {335, 1, 1e50}, {338, 1, 1000},
        {345, 1, 0.00001}, {351, 2, 1}, {355, 2, 0.5}, {357, 2, 1e30}, {359, 2, 0.001}, {360, 2, 1.1},
        {363, 1, 1}, {363, 2, 1}, {367, 1, -1}, {368, 2, 0.001}, {368, 3, 0.1}, {368, 4, 0.2}, {368, 5, 0.3},
        {371, 4, 1}, {379, 2, 5}, {379, 3, 0.001}, {384, 1, -1e20}, {384, 2, -1e20}, {387, 1, -1},
        {388, 1, 1}, {397, 3, 0.1}, {397, 4, 0.1}, {398, 1, 3}, {403, 2, 0.02}, {404, 2, 0.1},
        {410, 1, 6.5e7}, {410, 2, 0.4}, {416, 2, 100}, {418, 1, 0.2}, {420, 1, -1}, {421, 1, -100},
        {428, 1, -1}, {433, 2, 0.3}, {442, 1, 0.25}, {445, 1, 1}, {452, 1, 0.5}, {452, 2, 0.5}, {457, 1, 1},
        {469, 1, 2}, {479, 1, 0.05}, {490, 2, 0.2}, {491, 1, 0.01}, {500, 1, 0.05}, {501, 1, 10},
        {504, 1, 0.6}, {505, 1, 0.015}, {509, 1, 1}, {510, 1, 1}, {511, 1, 1}, {514, 3, 1}, {525, 1, 1},
        {527, 1, 1}, {534, 1, -0.33}, {541, 1, 1e20}, {543, 1, -1}, {544, 1, 1}, {544, 2, 1}, {551, 1, 0.01},
        {350, 1, 0}, {495, 2, 0},
    };
    for (const RealDefault& d : reals) EXPECT_DOUBLE_EQ(Freal(d.n, d.pos), d.value) << "F " << d.n << " pos " << d.pos;

    // This table is used from index 1 to 10, unlike F329Switches below, which starts at 0.
    for (int k = 1; k <= 10; ++k) EXPECT_DOUBLE_EQ(F507Table[k], 1.0);
    // The first two output switches start at 1 and the others at 0, so reading F 329 can also turn
    // a switch off.
    EXPECT_EQ(F329Switches[0], 1);
    EXPECT_EQ(F329Switches[1], 1);
    for (int k = 2; k < F329SwitchCount; ++k) EXPECT_EQ(F329Switches[k], 0);
    for (int k = 0; k < F317TableSize; ++k) EXPECT_EQ(F317Table[k] + F318Table[k], 0);
    EXPECT_DOUBLE_EQ(F476Coefficient, 0.47);
    // Same number as the default of the fourth F 371 parameter. It is not an acceptable split for
    // method 8, which is rejected when it leaves this value in place.
    EXPECT_DOUBLE_EQ(FroudeSplit, 1.0);
    // No points exist until F 330 supplies them.
    EXPECT_EQ(CohesionN, 0);
    // Mirrors the default of F 374, which is 1 as well.
    EXPECT_EQ(F374Copy, 1);
    EXPECT_EQ(F350Flag + F363Marker + F364Marker + F368Flag + F381Flag, 0);
}

// Reads many data sets from one control text and checks the tables and copies they fill. F 308 has
// to come before F 337, which is rejected without it.
TEST_F(RowsF3, AcceptedValuesAndTheirTables) {
    readControl(Grid +
                "F 317 1 25\nF 318 98 1\n"
                "F 330 2 0 1000 5 2000\n"
                "F 308 2\nF 337 5 3 12.5\n"
                "F 371 9 0 0 2.5\n"
                "F 356 4\nF 374 3\n"
                "F 386 1 4\n"
                "F 507 1 2 3 4 5 6 7 8 9 10\n"
                "F 397 1 2 0.000001 1000\n"
                "F 358 1 2 3 3 0.5 0.5\n");
    EXPECT_EQ(F317Table[1], 25);
    // 98 is the last usable index, since 99 is turned down for F 317.
    EXPECT_EQ(F318Table[98], 1);
    // F 330 gives the number of points and then x and y in turn: 2, then 0 and 1000, then 5 and
    // 2000. The points are stored from index 0.
    EXPECT_EQ(CohesionN, 2);
    EXPECT_DOUBLE_EQ(CohesionX[0], 0.0);
    EXPECT_DOUBLE_EQ(CohesionX[1], 5.0);
    EXPECT_DOUBLE_EQ(CohesionY[0], 1000.0);
    EXPECT_DOUBLE_EQ(CohesionY[1], 2000.0);
    // The first index is the group and the second the block, in the order in which F 337 gives
    // them.
    EXPECT_DOUBLE_EQ(F337Table[5][3], 12.5);
    // The fourth value of F 371 counts here because method 9 is one of those that read it.
    EXPECT_DOUBLE_EQ(FroudeSplit, 2.5);
    EXPECT_EQ(F356Copy, 4);
    EXPECT_EQ(F374Copy, 3);
    // The two integers of F 386 go to its flag and its maximum, in that order.
    EXPECT_EQ(F386::Flag, 1);
    EXPECT_EQ(F386::MaxNo, 4);
    for (int k = 1; k <= 10; ++k) EXPECT_DOUBLE_EQ(F507Table[k], k);
    EXPECT_DOUBLE_EQ(Freal(397, 4), 1000.0);
    EXPECT_EQ(Fint(358, 4), 3);
}

// F 329 takes a list of open length. The three parts cover how the list ends: at a number that is
// out of range, at the limit of twenty, and at a letter.
TEST_F(RowsF3, OutputSwitches) {
    // 250 is consumed and not stored; the 7 is left to the frame.
    readControl(Grid + "F 329 3 0 250 7\nF 301 4\n");
    EXPECT_EQ(F329Switches[0], 3);
    // The 0 that was read replaces the default 1, while the entry after it was never given and
    // keeps its own 0.
    EXPECT_EQ(F329Switches[1], 0);
    EXPECT_EQ(F329Switches[2], 0);
    // Counts only the integers that were stored, so the 250 that ended the list is left out.
    EXPECT_NE(log().find("Have read 2 integers from the F 329 data set\n"), std::string::npos);
    // The 7 left behind does not begin a data set, and the reader goes on to F 301.
    EXPECT_DOUBLE_EQ(Freal(301), 4.0);

    // Twenty at most; position p is the p-th integer.
    resetCaseState();
    readControl(Grid + "F 329 1 2 3 4 5 6 7 8 9 10 19 12 13 14 15 16 17 18 19 20 21\n");
    // The 21 at the end of the line is not counted.
    EXPECT_NE(log().find("Have read 20 integers from the F 329 data set\n"), std::string::npos);
    // The eleventh number in the list is 19 and not 11, and it sits at index 10. A position
    // shifted by one would return 10 or 12.
    EXPECT_EQ(f329Position(11), 19);
    EXPECT_EQ(F329Switches[10], 19);
    EXPECT_EQ(f329Position(20), 20);
    // Index 20 would be the twenty-first integer, so it must still hold its default.
    EXPECT_EQ(F329Switches[20], 0);
    // Positions count from 1. Position 0 would lead to index -1, and the function must answer 0
    // for it, as it does for 52.
    EXPECT_EQ(f329Position(0), 0);
    EXPECT_EQ(f329Position(52), 0);

    // A letter ends it at once; nothing stored, never rejected.
    resetCaseState();
    readControl(Grid + "F 329 x\n");
    EXPECT_NE(log().find("Have read 0 integers from the F 329 data set\n"), std::string::npos);
    // With nothing read, the first switch keeps its default of 1.
    EXPECT_EQ(f329Position(1), 1);
}

// Shows both sides of the rule: a method outside the range ignores the fourth value, even one that
// method 9 would reject, and method 11 stores it.
TEST_F(RowsF3, FroudeSplitOnlyForMethodsEightToEleven) {
    // Method 1 reads no real: the 20 is passed over and FroudeSplit keeps 1.
    readControl(Grid + "F 371 1 0 0 20\n");
    EXPECT_EQ(Fint(371), 1);
    EXPECT_DOUBLE_EQ(FroudeSplit, 1.0);
    resetCaseState();
    readControl(Grid + "F 371 11 2 3 0.01\n");
    // 0.01 is accepted, while 20 is rejected for method 9 in RejectionsOfF301ToF399.
    EXPECT_DOUBLE_EQ(FroudeSplit, 0.01);
    EXPECT_EQ(Fint(371, 3), 3);
}

// Looks at values kept under other numbers or in separate flags. Anyone changing one of these data
// sets has to keep the side effects, as they appear nowhere under the set's own number.
TEST_F(RowsF3, EffectsOnOtherDataSets) {
    readControl(Grid + "F 375 100\nF 376 1 2\nF 469 1.5\nF 541 2.5\nF 452 1 1 2\n"
                       "F 350 2 1 0 0\nF 363 1 1\nF 364 0 0\nF 368 2 0.001 0.1 0.2 0.3 4\nF 381 1 2\n");
    EXPECT_DOUBLE_EQ(Freal(41), 100.0);
    // Holds the number of the data set that last supplied the value of F 41, which is 375 here and
    // 41 in the second part.
    EXPECT_EQ(F4142Choice, 375);
    EXPECT_EQ(Fint(285, 1), 3);
    // F 469 passes its 1.5 on to the sixth parameter of F 58.
    EXPECT_DOUBLE_EQ(Freal(58, 6), 1.5);
    // The value is stored a thousand times larger than it was given: 2.5 becomes 2500.
    EXPECT_DOUBLE_EQ(Freal(541), 2500.0);
    // F 353 has the default 1 and is not in this control text; F 452 lifts it to 5.
    EXPECT_EQ(Fint(353), 5);
    EXPECT_EQ(F350Flag, 1);
    // The marker records that the data set was given, not that it changed anything: 1 and 1 are
    // the defaults of F 363, and F 364 is given with two zeros.
    EXPECT_EQ(F363Marker, 1);
    EXPECT_EQ(F364Marker, 1);
    EXPECT_EQ(F368Flag, 1);
    EXPECT_EQ(F381Flag, 1);

    // F 452 only raises F 353; a later F 41 takes the choice back.
    resetCaseState();
    readControl(Grid + "F 353 7\nF 452 1 1 2\nF 375 100\nF 41 20\n");
    // The 7 is already above the 5 that F 452 would set, so it stays.
    EXPECT_EQ(Fint(353), 7);
    EXPECT_EQ(F4142Choice, 41);
    // F 41 comes after F 375 and replaces the 100.
    EXPECT_DOUBLE_EQ(Freal(41), 20.0);
}

// Method 2 has a coefficient of its own, 0.085, while 1 and 3 use 0.47. The middle case shows that
// a later F 476 undoes an earlier one.
TEST_F(RowsF3, F476ChoosesTheCoefficient) {
    struct Case { const char* control; double coefficient; };
    const Case cases[] = {{"F 476 2\n", 0.085}, {"F 476 2\nF 476 3\n", 0.47}, {"F 476 1\n", 0.47}};
    for (const Case& c : cases) {
        resetCaseState();
        readControl(Grid + c.control);
        EXPECT_DOUBLE_EQ(F476Coefficient, c.coefficient) << c.control;
    }
}

// F 410 also fills F 247 and its derived constants, so whichever of the two data sets is changed,
// the shared values have to stay consistent with these checks.
TEST_F(RowsF3, F410SetsTheElasticConstants) {
    readControl(Grid + "F 410 6.5e7 0.4 2\n");
    EXPECT_DOUBLE_EQ(Freal(247, 1), 6.5e7);
    EXPECT_DOUBLE_EQ(Freal(247, 2), 0.4);
    // The divisor is 2 * (1 + 0.4) = 2.8.
    EXPECT_DOUBLE_EQ(F247Flag, 6.5e7 / 2.8);
    // The 0.2 is 1 - 2 * 0.4, which makes the divisor 0.28.
    EXPECT_DOUBLE_EQ(F247SecondDerived, 6.5e7 * 0.4 / (0.2 * 1.4));
    EXPECT_EQ(Fint(410, 3), 2);

    // nu = 0.5 has no second constant: the earlier one is kept, with a warning.
    resetCaseState();
    readControl(Grid + "F 410 1e6 0.25 0\nF 410 2e6 0.5 0\n");
    EXPECT_DOUBLE_EQ(F247Flag, 2e6 / 3.0);
    // Still the 400000 of the first F 410, where 250000 is divided by 0.625. The second one would
    // divide by 1 - 2 * 0.5 = 0.
    EXPECT_DOUBLE_EQ(F247SecondDerived, 1e6 * 0.25 / (0.5 * 1.25));
    // Floating-point division by zero does not stop the program; it would leave an infinity here
    // for later calculations to pick up.
    EXPECT_TRUE(std::isfinite(F247SecondDerived));
    EXPECT_NE(log().find("Warning: F 247: Poisson ratio 0.500000 gives no value for a derived elastic constant; "
                         "the earlier value is kept\n"),
              std::string::npos);
}

// The counterpart of the rejection tests: the same data sets pass once the ones they depend on
// have been read before them.
TEST_F(RowsF3, ChecksAgainstEarlierDataSetsThatPass) {
    // The order carries the test. F 343 needs the F 168 ahead of it, and F 428 0.5, which is
    // rejected when given alone, passes after F 36 7.
    readControl(Grid + "F 15 2\nF 305 0\nF 168 1\nF 343 3\nF 36 7\nF 428 0.5\nF 56 1 1\nF 412 0\n"
                       "F 449 -10 0\nF 532 10 0.1 1\n");
    EXPECT_EQ(Fint(343), 3);
    EXPECT_DOUBLE_EQ(Freal(428), 0.5);
    EXPECT_EQ(Fint(412), 0);
    // -10 is the lowest value allowed; -11 is rejected.
    EXPECT_EQ(Fint(449), -10);
    EXPECT_EQ(Fint(532), 10);

    resetCaseState();
    // F 451 and F 453 both require F 37 3. F 412 has to be something other than 0 here, because F
    // 451 is rejected after F 412 0.
    readControl(Grid + "F 37 3\nF 255 5\nF 412 2\nF 451 1 0.5\nF 453 1\nF 449 5 7\n");
    EXPECT_DOUBLE_EQ(Freal(451, 2), 0.5);
    EXPECT_EQ(Fint(453), 1);
    // The second number has to fit the first: 5 with 7 passes, 5 with 3 does not.
    EXPECT_EQ(Fint(449, 2), 7);
}

TEST_F(RowsF3, NoCountTestForF411ToF418) {
    // F 418 without a value keeps 0.2 and passes; F 419 needs its value.
    readControl(Grid + "F 418\nF 416 2 7\nF 301 3\n");
    EXPECT_DOUBLE_EQ(Freal(418), 0.2);
    EXPECT_EQ(Fint(416), 2);
    // The second parameter is read only when the first is 3, so F 416 2 7 leaves the default of
    // 100.
    EXPECT_DOUBLE_EQ(Freal(416, 2), 100.0);  // the 7 is not F 416's
    EXPECT_DOUBLE_EQ(Freal(301), 3.0);
    resetCaseState();
    readControl(Grid + "F 416 3 5\n");
    EXPECT_DOUBLE_EQ(Freal(416, 2), 5.0);
    // The exit happens in a child process, so the parent still holds the state of the read before
    // it.
    EXPECT_EXIT(readControl(Grid + "F 419\n"), ExitedWithCode(1), "");
    EXPECT_TRUE(endsWith(log(), "Error for F 419 in control\n")) << log();
}

// Each case breaks one rule and must end with the text belonging to that rule, which also fixes
// the order of the checks inside a reader.
TEST_F(RowsF3, RejectionsOfF301ToF399) {
    // F 330 numbers its points from 0 in the message: with F 330 2 0 1 5 the first pair is
    // complete and the second lacks its y, so parameter 1 is named. F 371 8 0 0 gives no fourth
    // value, so the default 1 is tested and rejected. F 308 is checked before the values of F 337
    // are looked at.
    const Rejection cases[] = {
        {"F 301\n", 1, "Error for F 301 in control\n"},
        {"F 15 2\nF 305 1\n", 1, "Error for F 305 in control\n"},
        {"F 317 99 1\n", 1, "Error for F 317 in control\n"},
        {"F 317 1 0\n", 1, "Error for F 317 in control\n"},
        {"F 318 0 1\n", 1, "Error for F 318 in control\n"},
        {"F 330 0\n", 1, "Error for F 330 in control - first integer\n"},
        {"F 330 100\n", 1, "Error for F 330 in control - first integer\n"},
        {"F 330 2 -1 1 5 5\n", 1, "Error for F 330 in control, 0 parameter\n"},
        {"F 330 2 0 1 5\n", 1, "Error for F 330 in control, 1 parameter\n"},
        {"F 330 1 0 2e8\n", 1, "Error for F 330 in control, 0 parameter\n"},
        {"F 337 1 1 1\n", 1,
         "Error in control file. The F 337 data set can only be used\nwhen preceded by an F 308 (MPI) data set\n\n"},
        {"F 308 1\nF 337 1 1\n", 1, "Error for F 337 in control: have not read three numbers\n"},
        {"F 308 1\nF 337 100 1 1\n", 1, "Error for F 337 in control: 1st integer not between 0 and 99\n"},
        {"F 308 1\nF 337 -1 1 1\n", 1, "Error for F 337 in control: 1st integer not between 0 and 99\n"},
        {"F 308 1\nF 337 1 10 1\n", 1, "Error for F 337 in control: 2nd integer not between 1 and 9\n"},
        {"F 308 1\nF 337 4 2 -1\n", 1, "Error for F 337, group 4, block 2: discharge is too low\n"},
        {"F 340 0\n", 1, "Error for F 340 in control\n"},
        {"F 343 3\n", 1, "Error for F 343 in control\nThis data set must only be used with the F 168 data set\n\n"},
        {"F 350 1 2 0 0\n", 1, "Error for F 350 in control\n"},
        {"F 358 0 1 1 1 0 0\n", 1, "Error for F 358 in control\n"},
        {"F 358 2 1 1 1 0 0\n", 1, "Error for F 358 in control\n"},
        {"F 368 2 0.1\n", 1, "Error for F 368 in control: have not read 6 numbers\n"},
        {"F 370 1 2 3 4\n", 1, "Error for F 370 in control: have not read 5 integers\n"},
        {"F 370 1 3 2 2 1\n", 1, "Error for F 370 in control\n"},
        {"F 370 1 2 3 4 1\n", 1, "Error for F 370 in control\n"},  // 4th must stay below nj - 1 = 4
        {"F 370 1 2 3 1 1\n", 1, "Error for F370, 4th parameter must be larger than 1\n"},
        {"F 371 9 0\n", 1, "Error for F 371 in control: have not read 3 integers\n"},
        {"F 371 9 0 0 20\n", 1, "Error for F 371 in control: Error for fourth parameter: FroudeSplit = 20.000000\n\n"},
        {"F 371 8 0 0\n", 1, "Error for F 371 in control: Error for fourth parameter: FroudeSplit = 1.000000\n\n"},
        {"F 375 10001\n", 1, "Error for F 375 in control"},
        {"F 376 1\n", 1, "Error for F 376 in control: Have not read two numbers"},
        {"F 381 2 1\n", 1, "Error for F 381 in control\n"},
        {"F 386 1\n", 1, "Error for F 386 in control: Have not read two integers: Flag + MaxNo"},
        {"F 389 0\n", 1, "Error for F 389 in control"},
        {"F 397 0 0 0 1\n", 1, "Error for F 397 in control"},
    };
    for (const Rejection& c : cases) {
        EXPECT_EXIT(readControl(Grid + c.control), ExitedWithCode(exitStatus(c.exitCode)), "") << c.control;
        // The expected text must close the log, so nothing may be written after it.
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.lastWords))) << c.control << "\n--- log ---\n" << log();
    }
}

// Continues the checks for the higher numbers, several of which depend on F 37, F 56 or F 412
// having been read earlier.
TEST_F(RowsF3, RejectionsOfF400ToF551) {
    // F 507 names the first missing value, so four numbers give j=5. F 412 0 followed by F 451
    // lacks F 37 3 as well, yet the F 412 text is expected, so that check has to come first. F 495
    // is refused even with well-formed values, but a negative integer or a missing real gets the
    // general message.
    const Rejection cases[] = {
        {"F 400 -1\n", 1, "Error for F 400 in control"},
        {"F 409 0 0\n", 1, "Error for F 409 in control"},
        {"F 410 6.5e7 0.6 0\n", 1, "Error for F 410 in control\n"},
        {"F 410 1e4 0.3 0\n", 1, "Error for F 410 in control\n"},
        {"F 412 -1\n", 1, "Error for F 412 in control\n"},
        {"F 37 3\nF 56 204 1\nF 412 0\n", 1,
         "Error for combination of F 412 and F 56 in control file.\nThe slide will affect more than one layer.\n"},
        {"F 416 3\n", 1, "Error for F 416 3 in control\n"},
        {"F 416 3 -1\n", 1, "Error for F 416 3 in control\n"},
        {"F 416 -2\n", 1, "Error for F 416 in control\n"},
        {"F 428 0.5\n", 1, "Error for F 428 in control\n"},
        {"F 433 1\n", 1, "Error for F 433 in control. Are two numbers given?\n"},
        {"F 449 -11 0\n", 1, "Error for F 449 in control\n"},
        {"F 449 5 3\n", 1, "Error for F 449 in control\n"},
        {"F 412 0\nF 451 1 0.5\n", 1,
         "Error for combination of F 451 and F 412 in control file.\nThe smoothing will affect more than one layer.\n"},
        {"F 451 1 0.5\n", 1,
         "The F 451 data set is only used in combination with the F 37 3 data set\nAn alternative is the F 144 data set\n\n"},
        {"F 452 1 1 0\n", 1, "Error for F 452 in control\n"},
        {"F 453 1\n", 1, "Error for F 453 in control: The option can only be used with F 37 3\n"},
        {"F 454 0\n", 1, "Error for F 454 in control\n"},
        {"F 469 2.2\n", 1, "Error for F 469 in control\n"},
        {"F 495 0 1.0\n", 1, "F 495 data set is discontinued from 14. nov. 2023 as it will break the ponds algorithm\n\n"},
        {"F 495 -1 1.0\n", 1, "Error for F 495 in control\n"},
        {"F 495 0\n", 1, "Error for F 495 in control\n"},
        {"F 507 1 2 3 4\n", 1, "Error for F 507 in control, j=5\n"},
        {"F 514 0 0 0\n", 1, "Error for F 514 in control: Default: F 514 0 0.0 1.0\n"},
        {"F 514 0\n", 1, "Error for F 514 in control: Default: F 514 0 0.0 1.0\n"},
        {"F 532 1 0.1 1\n", 1, "Error for F 532 in control\n"},
        {"F 532 10 1 0.1\n", 1, "Error for F 532 in control\n"},
        {"F 541\n", 1, "Error for F 541 in control\n"},
    };
    for (const Rejection& c : cases) {
        // A fresh child process for each case keeps the F 37, F 56 and F 412 values of one case
        // from reaching the next.
        EXPECT_EXIT(readControl(Grid + c.control), ExitedWithCode(exitStatus(c.exitCode)), "") << c.control;
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.lastWords))) << c.control << "\n--- log ---\n" << log();
    }
}

}  // namespace rows_f3_test
}  // namespace
