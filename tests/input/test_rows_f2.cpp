// F data sets 101 to 299: defaults, values, checks, messages and effects.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/input/dataset_table.h"
#include "core/input/kread.h"
#include "core/model/case_params.h"

#include <algorithm>
#include <functional>
#include <omp.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
namespace rows_f2_test {

using ::testing::ExitedWithCode;

using RowsF2 = CaseFolderTest;

namespace {

// One data set with its expected defaults. The length of kinds is the number of parameters
// compared, so a data set whose later parameters are left out here gets no check on them.
struct DefaultRow {
    int number;
    // One letter per parameter, in order of position: d is compared as an integer through Fint,
    // any other letter as a real through Freal.
    const char* kinds;
    // Holds integers and reals alike as double; entries marked d are cast back to int before the
    // comparison.
    std::vector<double> values;
};

// Positional defaults of every row (F 131, F 237 and F 263 fill tables).
const DefaultRow Defaults[] = {
    {101, "dddd", {0, 0, 0, 0}}, {102, "d", {0}}, {103, "d", {0}}, {104, "d", {0}}, {105, "d", {10}},
    {106, "f", {-1}}, {109, "fff", {1.23, 0.78, 0.2}}, {110, "ff", {2, 0.01}}, {111, "d", {0}}, {112, "d", {0}},
    {113, "d", {0}}, {114, "d", {0}}, {115, "d", {0}}, {116, "d", {0}}, {120, "d", {0}}, {121, "d", {0}},
    {125, "d", {0}}, {126, "d", {0}}, {128, "d", {0}}, {129, "d", {0}}, {130, "dddd", {0, 0, 0, 0}},
    {132, "f", {0}}, {134, "d", {2}}, {135, "d", {0}}, {136, "f", {0}}, {137, "d", {0}}, {138, "f", {1e-20}},
    {139, "ff", {1, 1}}, {140, "d", {0}}, {141, "f", {100}}, {143, "d", {0}}, {144, "df", {0, 0}},
    {147, "dddfff", {20, 2, 2, 0.2, 1, 1}}, {148, "f", {-0.1}}, {149, "ff", {1, 1}}, {152, "d", {0}},
    {153, "d", {1}}, {154, "df", {0, 0}}, {156, "d", {0}}, {157, "d", {0}}, {159, "ddddd", {1, 0, 0, 1, 0}},
    {160, "d", {0}}, {162, "f", {0}}, {163, "d", {0}}, {164, "d", {0}}, {165, "d", {0}}, {166, "d", {0}},
    {168, "d", {0}}, {169, "df", {0, 0}}, {170, "d", {0}}, {171, "d", {0}}, {172, "dff", {0, 2, 7.0 / 3}},
    {174, "ddf", {0, 0, 0.1}}, {175, "f", {0.1}}, {176, "df", {0, 0}}, {177, "d", {0}}, {178, "d", {0}},
    {179, "dd", {1, 0}}, {180, "d", {0}}, {181, "d", {0}}, {182, "d", {0}}, {183, "d", {0}}, {184, "d", {0}},
    {185, "df", {0, 0.43}}, {186, "d", {0}}, {187, "d", {0}}, {188, "d", {0}}, {189, "df", {0, 0}},
    {191, "f", {0.00001}}, {192, "f", {1}}, {193, "f", {1e-8}}, {198, "d", {0}},
    {200, "dffff", {0, 0.0001, 0.0001, 0.001, 0.001}}, {201, "ddd", {1, 4, 1}}, {202, "df", {0, 0}},
    {203, "d", {0}}, {204, "f", {0}}, {205, "df", {0, 2}}, {206, "d", {0}}, {208, "d", {0}}, {209, "f", {-1}},
    {210, "d", {0}}, {212, "d", {0}}, {213, "df", {0, 0}}, {214, "dffff", {0, 0, 0, 0, 0}}, {215, "df", {0, 0}},
    {216, "df", {0, 0}}, {217, "dff", {0, 0, 0}}, {218, "dd", {-10, 0}}, {219, "d", {0}}, {221, "d", {0}},
    {222, "d", {1}}, {223, "d", {0}}, {224, "f", {100}}, {225, "ff", {1, 0}}, {226, "d", {0}}, {227, "d", {1}},
    {229, "d", {0}}, {230, "d", {0}}, {231, "d", {0}}, {232, "ddf", {1, 0, 0}}, {233, "d", {0}}, {234, "d", {0}},
    {235, "d", {0}}, {236, "dfff", {0, 0, 0, 0.8}}, {238, "df", {0, -20000}}, {239, "dd", {50, 350}},
    {241, "d", {0}}, {242, "d", {100}}, {244, "ff", {0.5, 0.8}}, {245, "ddd", {0, 0, 0}},
    {246, "dddf", {0, 0, 0, 100}}, {247, "ff", {6.5e7, 0.4}}, {248, "d", {0}}, {249, "d", {0}}, {250, "d", {0}},
    {251, "d", {0}}, {252, "f", {0.9}}, {253, "d", {0}}, {254, "f", {0.5}}, {255, "d", {0}}, {256, "f", {0.1}},
    {257, "d", {0}}, {258, "d", {0}}, {259, "d", {9}}, {260, "d", {0}}, {261, "df", {0, 0.5}},
    {262, "df", {0, 0.0000053}}, {264, "d", {0}}, {265, "f", {0.5}}, {266, "dff", {0, 0.65, 0}}, {267, "d", {0}},
    {268, "d", {0}}, {269, "dd", {1, 1}}, {270, "dff", {0, 0, 1}}, {271, "d", {0}}, {272, "d", {0}},
    {273, "df", {0, 1}}, {274, "d", {0}}, {275, "ff", {1.44, 1.92}}, {276, "d", {1}}, {277, "d", {0}},
    {278, "d", {0}}, {279, "d", {0}}, {280, "d", {0}}, {281, "df", {0, 1}}, {282, "d", {0}}, {283, "d", {0}},
    {284, "d", {0}}, {285, "dd", {0, 0}}, {287, "dff", {0, 0.5, 2}}, {289, "dddd", {0, 0, 0, 0}},
    {290, "ff", {0, 0}}, {291, "ddd", {0, 0, 0}}, {292, "df", {0, 0}}, {293, "d", {0}}, {294, "d", {0}},
    {295, "f", {1}}, {296, "d", {0}}, {297, "d", {3}}, {298, "dff", {0, 1e20, 1e20}}, {299, "d", {0}},

};

// The numbers from 100 to 299 for which findRow must return null. The sweep in
// UnknownNumbersReadNothing compares in both directions, so adding or removing a row in the data
// set table means changing this list too.
const int UnknownNumbers[] = {100, 107, 108, 117, 118, 119, 122, 123, 124, 127, 133, 142, 145, 146, 150, 151, 155,
                              158, 161, 167, 173, 190, 194, 195, 196, 197, 199, 207, 211, 220, 228, 240, 243, 286, 288};

// A small grid keeps the structured arrays small.
const std::string Grid = "G 1 12 12 11 1\n";

// A control text that must be read without ending the program, with the checks to run on the
// global state it leaves behind. AcceptedValuesAndEffects puts the grid line in front of the text.
struct Accepted {
    std::string control;
    std::function<void()> verify;
};

// A control text that must end the program. It is read exactly as written, with no grid line in
// front.
struct Rejected {
    std::string control;
    std::string logTail;  // the log ends with exactly this
    // Goes through exitStatus before the comparison, because the system hands only the low eight
    // bits of an exit code to the parent process: -4 would arrive there as 252.
    int code;
};

}  // namespace

// Walks the whole Defaults table after one read, then looks at the tables and derived values that
// Fint and Freal do not reach.
TEST_F(RowsF2, EmptyControlLeavesEveryDefault) {
    readControl("");
    for (const DefaultRow& row : Defaults) {
        const std::string kinds = row.kinds;
        // Guards the indexing below: with more letters than values the loop would read past the
        // end of the vector. ASSERT leaves the test at once, so the rows after a malformed one are
        // not compared.
        ASSERT_EQ(kinds.size(), row.values.size()) << "F " << row.number;
        // Positions count from 1, as Fint and Freal expect, while the string and the vector count
        // from 0.
        for (std::size_t p = 1; p <= kinds.size(); ++p) {
            // For F 172, with kinds dff, position 1 is compared as the integer 0 and positions 2
            // and 3 as the reals 2 and 7/3. The real comparison allows a few units in the last
            // place, so 7/3 need not match bit for bit.
            if (kinds[p - 1] == 'd')
                EXPECT_EQ(Fint(row.number, p), static_cast<int>(row.values[p - 1])) << "F " << row.number << " #" << p;
            else
                EXPECT_DOUBLE_EQ(Freal(row.number, p), row.values[p - 1]) << "F " << row.number << " #" << p;
        }
    }
    // Groups run from 1 to 9 in both tables. The -1 can stand for a group that was not given
    // because F 237 and F 263 both reject -1 as input, as RejectedDataSets shows.
    for (int g = 1; g <= 9; ++g) {
        EXPECT_EQ(F237Discharge[g], -1.0) << g;
        EXPECT_EQ(F263ZeroGradient[g], -1) << g;
    }
    // Entries 1 to 20 are the ones F 131 can fill; it rejects the indices 0 and 21.
    for (int e = 1; e <= 20; ++e) EXPECT_EQ(CohesionTable[e], 0.0) << e;
    // The start value equals the first parameter of F 247 and is not derived from the defaults:
    // the formula checked in ElasticConstants would give 6.5e7 / (0.4 * 1.4), about 1.16e8. The
    // derived constants change only when a data set is read.
    EXPECT_EQ(F247Flag, 6.5e7);
    EXPECT_EQ(F247SecondDerived, 0.0);
    // The residual file is made while F 293 is being read, so a read without that data set must
    // leave none in the case folder.
    EXPECT_FALSE(fileExists("zembar"));
}

// Checks the lookup first and then the reader, since a number that is missing from the table must
// also leave the data sets around it intact.
TEST_F(RowsF2, UnknownNumbersReadNothing) {
    for (int n = 100; n <= 299; ++n) {
        // Comparing two truth values catches both mistakes: a listed number that has a row, and an
        // unlisted number that has none.
        const bool unknown = std::find(std::begin(UnknownNumbers), std::end(UnknownNumbers), n) != std::end(UnknownNumbers);
        EXPECT_EQ(findRow('F', n) == nullptr, unknown) << "F " << n;
    }
    // The values after an unknown number are scanned as ordinary characters:
    // the G after F 199 starts a data set.
    readControl("F 100 7\nF 105 3\nF 199 G 1 10 5 11 1\nF 207 4 F 297 2\n");
    // The default is 10, so 3 proves that the reader found its place again after the stray 7 of F
    // 100.
    EXPECT_EQ(Fint(105), 3);
    // Comes from the G 1 in the middle of the F 199 line, whose first value after the data set
    // number is 10.
    EXPECT_EQ(ni, 10);
    // F 297 stands on the same line as the unknown F 207, so skipping the rest of a line after an
    // unknown number would leave the default 3 here.
    EXPECT_EQ(Fint(297), 2);
}

// Each case is read into fresh state and then checked, both for the values stored under its own
// number and for the changes it makes elsewhere.
TEST_F(RowsF2, AcceptedValuesAndEffects) {
    const std::vector<Accepted> cases = {
        {"F 106 -0.5\n", [] { EXPECT_EQ(Freal(106), -0.5); }},
        // The refined block needs the fixed horizontal levels (a later check).
        {"F 64 0\nF 130 2 10 2 10\n", [] { EXPECT_EQ(Fint(130, 4), 10); }},
        {"F 111 1\n", [] { EXPECT_EQ(Fint(111), 0); }},
        {"F 15 3\nF 120 5\n", [] {
             EXPECT_EQ(Fint(120), 5);
             // F 120 overwrites the 3 that F 15 stored one line earlier, so the order of the two
             // data sets matters.
             EXPECT_EQ(Fint(15), 1000);
         }},
        {"F 101 0 -3 7 5\n", [] {
             EXPECT_EQ(Fint(101, 3), 7);
             // Zero and negative parameters do not take part: of 0, -3, 7 and 5 the result is 5,
             // not -3. In the next case no parameter is positive and the result is 1000000.
             EXPECT_EQ(F101Smallest, 5);
         }},
        {"F 101 0 0 -1 0\n", [] { EXPECT_EQ(F101Smallest, 1000000); }},
        {"F 113 7\nF 168 3\n", [] {
             EXPECT_EQ(F113Copy, 7);
             EXPECT_EQ(F168Flag, 3);
         }},
        {"F 159 2 3 0 4 5\n", [] {
             EXPECT_EQ(Fint(159, 4), 4);
             // The second parameter also goes to F159Flag and the fifth to F159Fifth, besides the
             // positional storage checked above.
             EXPECT_EQ(F159Flag, 3);
             EXPECT_EQ(F159Fifth, 5);
         }},
        {"F 131 20 0.5\nF 131 1 2.5\n", [] {
             // Indices 20 and 1 are the two ends of the accepted range, and a second F 131 adds an
             // entry without clearing the first.
             EXPECT_EQ(CohesionTable[20], 0.5);
             EXPECT_EQ(CohesionTable[1], 2.5);
         }},
        // Values may continue on the next line.
        {"F 109 1\n2 0.5\n", [] { EXPECT_EQ(Freal(109, 3), 0.5); }},
        // A missing optional value counts as 0; a real is read only after a 5.
        {"F 174 3 7\nF 174 1\n", [] {
             EXPECT_EQ(Fint(174), 1);
             // The first F 174 stored 7 here. The second one has no such value and sets it back to
             // 0, so nothing carries over from an earlier data set of the same number.
             EXPECT_EQ(Fint(174, 2), 0);
         }},
        {"F 174 1 5 0.3\n", [] { EXPECT_EQ(Freal(174, 3), 0.3); }},
        {"F 174 1 4 0.3\n", [] { EXPECT_EQ(Freal(174, 3), 0.1); }},
        {"F 218 1 4\nF 218 5\n", [] {
             EXPECT_EQ(Fint(218), 5);
             // As with F 174, the 4 from the earlier data set is replaced by 0 when the later one
             // leaves it out.
             EXPECT_EQ(Fint(218, 2), 0);
         }},
        {"F 200 2 0.1 0.2 0.3 0.4\n", [] { EXPECT_EQ(Freal(200, 5), 0.4); }},
        {"F 200 1 0.1 0.2 0.3 0.4\n", [] {
             EXPECT_EQ(Freal(200, 3), 0.2);
             // With 1 as the first integer just two reals are read, 0.1 and 0.2. The 0.3 and 0.4
             // are passed over and position 4 keeps its default, whereas the case before, with 2,
             // stores four reals.
             EXPECT_EQ(Freal(200, 4), 0.001);
         }},
        {"F 273 2 0.5\n", [] { EXPECT_EQ(Freal(273, 2), 0.5); }},
        {"F 273 1 0.5\n", [] { EXPECT_EQ(Freal(273, 2), 1.0); }},
        {"F 287 6 0.5 1.5\n", [] { EXPECT_EQ(Freal(287, 3), 1.5); }},
        {"F 287 1 0.1 0.2\n", [] { EXPECT_EQ(Freal(287, 2), 0.5); }},
        {"F 227 0\n", [] { EXPECT_EQ(Fint(58, 4), 0); }},
        {"F 237 3 2.5\nF 237 9 1e-20\n", [] {
             EXPECT_EQ(F237Discharge[3], 2.5);
             // Any small positive discharge will do, while exactly 0 is rejected as too low.
             EXPECT_EQ(F237Discharge[9], 1e-20);
             EXPECT_EQ(F237Discharge[1], -1.0);
         }},
        {"F 263 9 0\nF 263 1 1\n", [] {
             // 0 is a real setting here and must stay distinct from the -1 of a group that was not
             // given, such as group 5 below.
             EXPECT_EQ(F263ZeroGradient[9], 0);
             EXPECT_EQ(F263ZeroGradient[1], 1);
             EXPECT_EQ(F263ZeroGradient[5], -1);
         }},
        {"F 245 13 0 1\n", [] {
             // The first value of F 245 lands in F 235, and a third value of 1 switches on F 383.
             // The next case shows that a third value of 2 leaves F 383 at 0.
             EXPECT_EQ(Fint(235), 13);
             EXPECT_EQ(Fint(383), 1);
         }},
        {"F 245 13 0 2\n", [] { EXPECT_EQ(Fint(383), 0); }},
        {"F 270 204 30 45\n", [] {
             EXPECT_EQ(Fint(56, 1), 204);
             // F 270 204 30 45 sets up F 56 from its first and third values. The second, 30, is
             // found only under F 270 itself.
             EXPECT_EQ(Freal(56, 2), 45.0);
             EXPECT_EQ(Freal(270, 2), 30.0);
         }},
        {"F 168 1\nF 102 1\nF 292 5 0.5\n", [] { EXPECT_EQ(Fint(292), 5); }},
        {"F 168 1\nF 292 1 0.5\n", [] { EXPECT_EQ(Fint(292), 1); }},
        {"F 297 4\nF 298 1 2e20 -5\n", [] {
             // 4 is the top of the accepted range; 1 and 5 are both rejected.
             EXPECT_EQ(Fint(297), 4);
             EXPECT_EQ(Freal(298, 3), -5.0);
         }},
        {"F 37 3\nF 255 5\nF 134 3\n", [] { EXPECT_EQ(Fint(134), 3); }},
        {"F 60 1 0\nF 110 3 0.5\n", [] { EXPECT_EQ(Freal(110), 3.0); }},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.control);
        // The parameters are global and outlive a read. Without the reset, the 0.5 stored by F 273
        // 2 0.5 would still be there when the following case expects the default 1.0.
        resetCaseState();
        readControl(Grid + c.control);
        c.verify();
    }
}

// Follows the two constants that F 247 derives from its modulus and its Poisson ratio, including
// the ratios 0 and 0.5, where one of the divisors becomes zero.
TEST_F(RowsF2, ElasticConstants) {
    readControl("F 247 1e6 0.25\n");
    // 1e6 / 0.3125 gives 3200000.
    EXPECT_DOUBLE_EQ(F247Flag, 1e6 / (0.25 * 1.25));
    // The 0.5 is 1 - 2 * 0.25, so the result is 250000 / 0.625 = 400000.
    EXPECT_DOUBLE_EQ(F247SecondDerived, 1e6 * 0.25 / (0.5 * 1.25));
    EXPECT_EQ(log().find("Poisson ratio"), std::string::npos);

    // A ratio that zeroes a divisor keeps that constant's earlier value.
    resetCaseState();
    readControl("F 247 1e6 0.25\nF 247 2e6 0.5\n");
    EXPECT_DOUBLE_EQ(F247Flag, 2e6 / (0.5 * 1.5));
    // At a ratio of 0.5 the factor 1 - 2 * 0.5 is zero, so this constant still holds the 400000
    // from the first F 247. The other one has a divisor of 0.75 and follows the second data set.
    EXPECT_DOUBLE_EQ(F247SecondDerived, 1e6 * 0.25 / (0.5 * 1.25));
    EXPECT_NE(log().find("Warning: F 247: Poisson ratio 0.500000 gives no value for a derived elastic constant; "
                         "the earlier value is kept\n"),
              std::string::npos);

    resetCaseState();
    readControl("F 247 2e6 0\n");
    // A ratio of 0 zeroes the other divisor, so F247Flag keeps its start value. The second
    // constant can be computed, and 2e6 * 0 / 1 is 0.
    EXPECT_EQ(F247Flag, 6.5e7);
    EXPECT_EQ(F247SecondDerived, 0.0);
    EXPECT_NE(log().find("Poisson ratio 0.000000"), std::string::npos);
}

TEST_F(RowsF2, ThreadCountIsCappedByTheRuntime) {
    // The thread count belongs to the OpenMP runtime and is not part of the case state, so it has
    // to be put back for the tests that run later in this process.
    const int saved = omp_get_max_threads();
    // stored is what Fint(206) must return, runtime is what OpenMP must report afterwards, and the
    // two differ for a negative request.
    struct Case { const char* control; int stored; int runtime; const char* line; };
    const Case cases[] = {
        {"F 206 64\n", 8, 8, "Max. number of threads: 8, value F 206: 64\n"},
        {"F 206 3\n", 3, 3, "Max. number of threads: 8, value F 206: 3\n"},
        {"F 206 -2\n", -2, 1, "Max. number of threads: 8, value F 206: -2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        resetCaseState();
        // Must be set again for each case, because reading F 206 lowers the runtime's own count.
        // Left at 3 by the second case, it would become the maximum for the third.
        omp_set_num_threads(8);
        // Switched on first, so that the 0 expected below can only come from reading the data set.
        omp_set_dynamic(1);
        readControl(c.control);
        // 64 is cut to the maximum of 8 and 3 is kept. -2 is stored unchanged although the runtime
        // then uses one thread.
        EXPECT_EQ(Fint(206), c.stored);
        EXPECT_EQ(omp_get_max_threads(), c.runtime);
        EXPECT_EQ(omp_get_dynamic(), 0);
        // The log line shows the number as requested, 64 for instance, and not the value stored
        // after the cap.
        EXPECT_NE(log().find(c.line), std::string::npos) << log();
    }
    omp_set_num_threads(saved);
}

TEST_F(RowsF2, ResidualFileIsCreatedWhileReading) {
    const std::string header = "Iteration, Residuals: Ux, Uy, Uz, Continuity, k, epsilon\n";
    // Old content in place shows that the file is started afresh and not appended to.
    writeFile("zembar", "rows of an earlier run\n");
    readControl("F 293 0\n");
    // The value 0 creates the file as well.
    EXPECT_EQ(readFile("zembar"), header);
    resetCaseState();
    readControl("F 293 1\nF 293 2\n");
    // Two F 293 data sets in one control file still leave a single header line.
    EXPECT_EQ(readFile("zembar"), header);
    EXPECT_EQ(Fint(293), 2);
}

TEST_F(RowsF2, ResidualFileThatCannotBeOpened) {
    // A directory of that name makes opening the file for writing fail. ASSERT is used because
    // without the directory the open would succeed and the exit expected below could not happen.
    ASSERT_EQ(mkdir("zembar", 0755), 0);
    // EXPECT_EXIT reads the control text in a child process, so the exit does not end the test
    // program. The child's message is then looked up through log() in the parent.
    EXPECT_EXIT(readControl("F 293 1\n"), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_TRUE(endsWith(log(), "Error, cannot open file 'zembar'\n")) << log();
}

// These data sets write a message and reading goes on: a call to readControl that ended the
// program would take the whole test down.
TEST_F(RowsF2, WarningsAcceptTheDataSet) {
    // expected tells whether the text must be in the log or must be absent from it.
    struct Case { std::string control; std::string warning; bool expected; };
    const std::string f235 = "Warning: The F 235 7 data set will only work when\nnot used in combination with the F 206 data set\n\n";
    // The wording says error, yet the data set is accepted and the run continues.
    const std::string f260 = "Error in control file. The F 260 data set will only work\nwhen the F 37 data set is set to 2 or 3\n\n";
    const std::string f261 = "Warning: The combination of F 206 and F 261 data sets in the control file will\ngive incorrect residuals\n";
    const std::string f114 = "Warning: F 114 4 is based on a special algorithm for slides, and may give instabilities\n\n";
    // Most texts appear once with the condition that triggers them and once without: F 114 4 warns
    // after F 37 1 but not alone. For F 235 21 only the opening words are searched, so a warning
    // with a different ending would be noticed too.
    const Case cases[] = {
        {"F 235 7\n", f235, true},
        {"F 235 21\n", "Warning: The F 235", false},
        {"F 260 1\n", f260, true},
        {"F 37 2\nF 260 1\n", f260, false},
        {"F 260 0\n", f260, false},
        {"F 206 2\nF 261 16 0.5\n", f261, true},
        {"F 261 18 0.5\n", f261, false},
        {"F 291 0 0 0\n", "Warning: The F 291 data set parameters will mostly only work\nwith F 206 0\n\n", true},
        {"F 37 1\nF 114 4\n", f114, true},
        {"F 114 4\n", f114, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // Needed because the conditions depend on earlier data sets: the F 37 1 of the case before
        // would otherwise bring out the F 114 warning in the last case, which expects none.
        resetCaseState();
        readControl(c.control);
        EXPECT_EQ(log().find(c.warning) != std::string::npos, c.expected) << log();
    }
}

// Reading must stop at the first bad data set. In the case with F 105 0 followed by F 297 9, the
// log has to end with the F 105 message although F 297 is out of range as well.
TEST_F(RowsF2, RejectedDataSets) {
    // The groups differ in how the message ends, so moving a case between them changes what is
    // expected. Several cases sit right beside an accepted one: F 130 2 10 2 301 against an upper
    // end of 10, or F 292 1 after F 168 and F 102, where 5 passes.
    const Rejected cases[] = {
        // Without line end: F 101 to F 130 and the listed numbers of the 200s.
        {"F 106 0\n", "Error for F 106 in control", 1},
        {"F 105 0\nF 297 9\n", "Error for F 105 in control", 1},
        {"F 101 1 2 3\n", "Error for F 101 in control", 1},
        {"F 130 1 10 2 10\n", "Error for F 130 in control", 1},
        {"F 130 5 4 2 10\n", "Error for F 130 in control", 1},
        {"F 130 2 10 2 301\n", "Error for F 130 in control", 1},
        {"F 110 1 0.5\n", "Error for F 110 in control", 1},
        {"F 111 2\n", "Error for F 111 in control", 1},
        {"F 200 2 0.1 0.1 0.1\n", "Error for F 200 in control", 1},
        {"F 200 0 0.1 0.1\n", "Error for F 200 in control", 1},
        {"F 201 6 4 1\n", "Error for F 201 in control", 1},
        {"F 206\n", "Error for F 206 in control", 1},
        {"F 218\n", "Error for F 218 in control", 1},
        {"F 270 1 0 5\n", "Error for F 270 in control", 1},
        // With line end.
        {"F 134 3\n", "Error for F 134 in control\n", 1},
        {"F 134 5001\n", "Error for F 134 in control\n", 1},
        {"F 148\n", "Error for F 148 in control\n", 1},
        {"F 153 11\n", "Error for F 153 in control\n", 1},
        {"F 234\n", "Error for F 234 in control\n", 1},
        {"F 297 1\n", "Error for F 297 in control\n", 1},
        {"F 297 5\n", "Error for F 297 in control\n", 1},
        {"F 298 0 3e20 1\n", "Error for F 298 in control\n", 1},
        {"F 292 0 0\n", "Error for F 292 in control\n", 1},
        {"F 263 0 1\n", "Error for F 263 in control\n", 1},
        {"F 263 10 1\n", "Error for F 263 in control\n", 1},
        {"F 263 3 -1\n", "Error for F 263 in control\n", 1},
        // Texts of their own.
        {"F 131 21 0.5\n", "Error for F 131 in control - index\n", 1},
        {"F 131 0 0.5\n", "Error for F 131 in control - index\n", 1},
        {"F 131 3 -1\n", "Error for F 131 in control - negative cohesion\n", 1},
        {"F 131 3\n", "Error for F 131 in control - negative cohesion\n", 1},
        {"F 132 -1\n", "Error for F 132 in control - negative value\n", 1},
        {"F 139 -1 1\n", "Error for F 139 in control, 1st. parameter\n", 1},
        {"F 139 1\n", "Error for F 139 in control, 2nd. parameter\n", 1},
        {"F 159 1 0 -1 1 0\n", "Error for F 159 in control\nDefault F 159: 1 0 0 1 0\n", 1},
        {"F 159 1 0 0 1\n", "Error for F 159 in control\nDefault F 159: 1 0 0 1 0\n", 1},
        {"F 174 x\n", "Error for F 174 in control\n", 1},
        {"F 174 1 5\n", "Error for F 174 x 5 in control\n", 1},
        {"F 174 1 5 1.5\n", "Error for F 174 x 5 in control\n", 1},
        {"F 205 1 -2\n",
         "Error for F 205 in control\nTwo parameters are needed, one integer and one float\nThe float should be larger than 0.0\n", 1},
        {"F 237 3 0\n", "Error for F 237, group 3: discharge is too low\n", 1},
        {"F 237 10 5\n", "Error for F 237 in control\n", 1},
        {"F 237 3 -1\n", "Error for F 237 in control\n", 1},
        {"F 238 1\n", "Error for F 238 in control\nYou have to give in two numbers: an integer and a float\n\n", 1},
        {"F 238 -1 0\n", "Error for F 238 in control\n", 1},
        {"F 242 0\n", "Error for F 242 in control\nInvalid number on data set: 0\n", 1},
        {"F 242 x\n", "Error for F 242 in control\nHave not read any integer\n", 1},
        {"F 246 1 2 3\n", "Error for F 246 in control, not correct number of parameters\n", 1},
        {"F 247 1e6 0.6\n", "Error for F 247 in control\n", 1},
        {"F 247 1e4 0.3\n", "Error for F 247 in control\n", 1},
        {"F 256 x\n", "Error for F 256 in control\nHave not read any floating point number\n", 1},
        {"F 256 -1\n", "Error for F 256 in control\n", 1},
        {"F 269 1\n", "Error for F 269 in control\nThe data set needs two integers. Default F 269 1 1\n", 1},
        {"F 269 -1 1\n", "Error for F 269 in control\n", 1},
        {"F 273 2\n", "Error for 2nd parameter on F 273 data set in control file\n", 1},
        {"F 273 -1\n", "Error for F 273 in control\n", 1},
        {"F 287 6 2 1\n", "Error for F 287 6 in control\n", 1},
        {"F 287 x\n", "Error for F 287 in control\n", 1},
        {"F 289 1 2\n", "Error for F 289 in control\nThere should be four integers on the data set. Now there is 2\n", 1},
        {"F 289 1 2 3 -4\n", "Error for F 289 in control\n", 1},
        {"F 168 1\nF 102 1\nF 292 1 0.5\n",
         "Warning for F 292 and F 168 and F 102 in control file\n"
         "Combining these three data sets can lead to instabilities\n"
         "If you still want to do this, use an integer 5 instead of 1 on the F 292 data set\n\n", 1},
    };
    for (const Rejected& c : cases) {
        // Each case runs in its own child process and leaves the parent's parameters alone, which
        // is why no reset is needed between cases.
        EXPECT_EXIT(readControl(c.control), ExitedWithCode(exitStatus(c.code)), "") << c.control;
        // Tests the end of the log and not just its content, so a reader that reports the fault
        // and then carries on writing fails here.
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.logTail))) << c.control << "\nlog:\n" << log();
    }
}

}  // namespace rows_f2_test
}  // namespace
