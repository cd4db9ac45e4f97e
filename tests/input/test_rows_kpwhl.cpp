// K, P, W, H and L data sets of the control file: defaults, stored values,
// rejections with their messages and exit codes.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/input/kread.h"
#include "core/model/case_params.h"
#include "core/model/scanner.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
namespace rows_kpwhl_test {

using ::testing::ExitedWithCode;

namespace {

// The three sizes differ, so a limit taken from the wrong direction changes the result of a test.
constexpr const char* Grid = "G 1 10 5 11 1\n";  // ni 10, nj 5, nk 11, one fraction

// The control text is complete, Grid included, and is a std::string because some rows are put
// together in loops before the table is built.
struct Rejection {
    std::string control;
    int code;
    std::string message;
};

}  // namespace

// Tests in this group read through readControl, except the capacity test, which feeds the handlers
// directly.
class KpwhlRows : public CaseFolderTest {
protected:
    // Each control text must end the process with the code and leave the message in the log.
    void expectRejections(const std::vector<Rejection>& cases) {
        for (const Rejection& c : cases) {
            // An earlier readControl in the same test may have left counts and tables filled, and
            // the child process would start with them. Messages such as "data set no. 2" depend on
            // starting from empty lists.
            resetCaseState();
            // The exit happens in a child process, so the loop goes on to the next row and this
            // process keeps its reset state.
            EXPECT_EXIT(readControl(c.control), ExitedWithCode(exitStatus(c.code)), "") << c.control;
            const std::string text = log();
            EXPECT_TRUE(endsWith(text, asLogEnd(c.message))) << c.control << "\nlog:\n" << text;
        }
    }
};

TEST_F(KpwhlRows, DefaultsOfTheTables) {
    readControl(Grid);
    // Integers, letters and reals are all turned into double so that one loop can compare them.
    // The default letter of P 4 is therefore compared by its character code, and a letter that is
    // not set is 0.
    struct Expect {
        const char* name;
        double actual, expected;
    } values[] = {
        {"K 1 1st", double(Kint(1, 1)), 40000}, {"K 1 2nd", double(Kint(1, 2)), 50000},
        {"K 2 1st", double(Kint(2, 1)), 0},     {"K 2 2nd", double(Kint(2, 2)), 1},
        {"K 3 U", K3Relaxation[1], 0.8},        {"K 3 V", K3Relaxation[2], 0.8},
        {"K 3 W", K3Relaxation[3], 0.8},        {"K 3 pressure", K3Relaxation[4], 0.2},
        {"K 3 k", K3Relaxation[5], 0.5},        {"K 3 eps", K3Relaxation[6], 0.5},
        {"P 2 1st", Preal(2, 1), 1.0},          {"P 2 3rd", Preal(2, 3), 1.0},
        {"P 2 5th", Preal(2, 5), 0},            {"P 3 1st", double(Pint(3, 1)), 2},
        {"P 3 2nd", double(Pint(3, 2)), 2},     {"DisplayLevel", double(DisplayLevel), 2},
        {"P 3 4th", double(Pint(3, 4)), 1},     {"P 4", double(Pletter(4)), 'g'},
        {"P 7", double(Pletter(7)), 0},         {"P 6 marker", double(P6Marker), 0},
        {"P 12 n", double(P12Count), 0},        {"P 17 count", double(P17Count), 0},
        {"P 18 n", double(P18Count), 0},        {"W 1 M", Wreal(1, 1), 50},
        {"W 1 discharge", Wreal(1, 2), 1.0},    {"W 2 n", double(W2Count), 0},
        {"walls", double(MWallNo), 0},          {"W 6 count", double(W6Count), 0},
        {"W 7 count", double(W7Count), 0},      {"contour level 0", ContourLevels[0], 0},
    };
    for (const Expect& e : values) EXPECT_DOUBLE_EQ(e.actual, e.expected) << e.name;

    // Entry 4 has five sweeps by default and the rest one. The tables are checked over their full
    // size, entry 0 and those above 6 included, as K data sets give values for 1 to 6 only.
    for (int e = 0; e < K4TableSize; ++e) EXPECT_EQ(K4Sweeps[e], e == 4 ? 5 : 1) << e;
    for (int e = 0; e < K5TableSize; ++e) EXPECT_EQ(K5Correction[e], 0) << e;
    for (int e = 0; e < K6TableSize; ++e) EXPECT_EQ(K6Scheme[e], 0) << e;
    // Kint(4, e) and K4Sweeps[e] must agree for the six entries that K 4 can set.
    for (int e = 1; e <= 6; ++e) EXPECT_EQ(Kint(4, e), K4Sweeps[e]) << e;

    for (int h = 0; h < 14; ++h) EXPECT_EQ(HTables[h].count, 0) << h;
    // H 14 is the one table with points before any H data set is read: seven values rising from -1
    // to 100, each with its own first integer and with 2 as the second. Tables 0 to 13 start
    // empty.
    const double h14Value[] = {-1, -0.1, -0.01, 0.01, 0.1, 1, 100};
    const int h14First[] = {3, 1, 2, 4, 8, 5, 7};
    // An assertion that stops the test, since the loop below reads seven points and would make
    // little sense with fewer.
    ASSERT_EQ(HTables[14].count, 7);
    for (int p = 0; p < 7; ++p) {
        EXPECT_DOUBLE_EQ(HTables[14].value[p], h14Value[p]) << p;
        EXPECT_EQ(HTables[14].first[p], h14First[p]) << p;
        EXPECT_EQ(HTables[14].second[p], 2) << p;
    }
}

// Value number e of a K data set goes to entry e. The control text also uses the highest values
// accepted: 5 for K 3, 200 for K 4, 20 for K 5 and 100 for K 6; BadKValuesAreRejected goes just
// past each of them.
TEST_F(KpwhlRows, KValuesGoToTheirEquations) {
    readControl(std::string(Grid) +
                "K 1 100 5\nK 2 1 0\nK 3 0.7 0.6 0.5 0.3 0.4 5\nK 4 2 3 4 200 0 1\nK 5 10 0 0 0 0 20\n"
                "K 6 1 0 1 0 0 100\n");
    EXPECT_EQ(Kint(1, 1), 100);
    EXPECT_EQ(Kint(2, 2), 0);
    // The first element of these arrays is a filler that makes the index equal the equation
    // number; the loop starts at 1 and does not compare it.
    const double relax[] = {0, 0.7, 0.6, 0.5, 0.3, 0.4, 5};
    const int sweeps[] = {1, 2, 3, 4, 200, 0, 1};
    const int correction[] = {0, 10, 0, 0, 0, 0, 20};
    const int scheme[] = {0, 1, 0, 1, 0, 0, 100};
    for (int e = 1; e <= 6; ++e) {
        EXPECT_DOUBLE_EQ(K3Relaxation[e], relax[e]) << e;
        EXPECT_EQ(K4Sweeps[e], sweeps[e]) << e;
        EXPECT_EQ(K5Correction[e], correction[e]) << e;
        EXPECT_EQ(K6Scheme[e], scheme[e]) << e;
    }
    // Entries of the sediment and the constituents keep their defaults.
    EXPECT_EQ(K4Sweeps[0], 1);
    EXPECT_EQ(K4Sweeps[7], 1);
    EXPECT_EQ(K6Scheme[7], 0);
}

// Reading resumes right after an unknown number instead of skipping to the next line. A change
// that dropped the rest of the line would lose the W 1 and leave Wreal(1, 1) at its default 50
// instead of 40.
TEST_F(KpwhlRows, UnknownKNumbersAreIgnoredAndTheirValuesScanned) {
    // K 7's values are ordinary characters: the W 1 among them is a data set.
    readControl(std::string(Grid) + "K 7 3 W 1 40 5 2\nK 0 9\n");
    EXPECT_TRUE(W1Read);
    EXPECT_DOUBLE_EQ(Wreal(1, 1), 40);
    EXPECT_EQ(K4Sweeps[1], 1);
}

TEST_F(KpwhlRows, BadKValuesAreRejected) {
    const std::string g = Grid;
    // K 3 must lie in 0 to 5 and so fails with 5.5 and -0.1, and also when a value is unreadable.
    // The other rows are one step outside: -1 and 201 for K 4, 21 for K 5, 101 for K 6 and 2 for
    // the first K 2 value. The message does not tell which value was wrong.
    expectRejections({
        {g + "K 3 0.8 0.8 0.8 5.5 0.5 0.5\n", 1, "Input error for K 3 in control"},
        {g + "K 3 0.8 0.8 x\n", 1, "Input error for K 3 in control"},
        {g + "K 3 -0.1 0.8 0.8 0.2 0.5 0.5\n", 1, "Input error for K 3 in control"},
        {g + "K 4 1 1 -1 1 1 1\n", 1, "Input error for K 4 in control"},
        {g + "K 4 1 1 1 201 1 1\n", 1, "Input error for K 4 in control"},
        {g + "K 5 0 0 0 0 0 21\n", 1, "Input error for K 5 in control"},
        {g + "K 6 0 101 0 0 0 0\n", 1, "Input error for K 6 in control"},
        {g + "K 2 2 1\n", 1, "Input error for K 2 in control"},
    });
}

// Several values sit at the upper limit that Grid sets, such as 6 and 12 in P 3 and the 7 in P 18.
// The letter of P 4 stands on the next line after a space, so the search for it must pass over
// line breaks and blanks.
TEST_F(KpwhlRows, PValuesAreStored) {
    readControl(std::string(Grid) +
                "P 2 1 2 3 4 5\nP 3 4 6 12 1\nP 4\n t\nP 5 7\nP 6 1 2\nP 7 x\nP 8 1\nP 9 2\nP 10 3\nP 11 4\n"
                "P 12 3 2 5 10000\nP 13 1 1 7\nP 14 0.5\nP 15 2\nP 16 -1 11 1 6\n"
                "P 17 1 40 2 3 10 1\nP 17 2 2 1 4 4 3\nP 18 2 3 7\n");
    EXPECT_DOUBLE_EQ(Preal(2, 5), 5);
    EXPECT_EQ(Pint(3, 2), 6);  // nj + 1
    EXPECT_EQ(DisplayLevel, 12);  // nk + 1
    EXPECT_EQ(Pletter(4), 't');
    EXPECT_EQ(Pint(5), 7);
    EXPECT_EQ(P6Marker, 1);
    EXPECT_EQ(Pletter(7), 'x');
    EXPECT_EQ(Pint(11), 4);
    // P 12 has a leading value, 3, then the count 2, then the list 5 and 10000, stored from index
    // 1. P 13 is laid out in the same way.
    EXPECT_EQ(Pint(12, 1), 3);
    ASSERT_EQ(P12Count, 2);
    EXPECT_EQ(P12List[1], 5);
    EXPECT_EQ(P12List[2], 10000);
    ASSERT_EQ(P13Count, 1);
    EXPECT_EQ(P13List[1], 7);
    EXPECT_DOUBLE_EQ(Preal(14), 0.5);
    EXPECT_EQ(Pint(16, 4), 6);

    ASSERT_EQ(P17Count, 2);
    const P17Record& r = P17List[1];
    EXPECT_EQ(r.ifirst, 1);
    // Last indexes of 40 for i and 10 for j are accepted although Grid has ni = 10 and nj = 5, so
    // P 17 ranges are not held against the grid.
    EXPECT_EQ(r.ilast, 40);
    EXPECT_EQ(r.istep, 2);
    EXPECT_EQ(r.jfirst, 3);
    EXPECT_EQ(r.jlast, 10);
    EXPECT_EQ(r.jstep, 1);
    EXPECT_EQ(P17List[2].jstep, 3);

    ASSERT_EQ(P18Count, 2);
    EXPECT_EQ(P18List[1], 3);
    EXPECT_EQ(P18List[2], 7);  // ni - 3
}

// P 1 and P 19 are passed over without an error, and so are the numbers after them, until the next
// data set letter is found. P 0 and negative numbers end the run instead, as the next test shows.
TEST_F(KpwhlRows, PNumbersOneAndAbove18AreIgnored) {
    readControl(std::string(Grid) + "P 1 0 0 W 1 40 5 2\nP 19 -5\nP 4 g\nP 3 3 3 3 1\n");
    EXPECT_TRUE(W1Read);
    EXPECT_EQ(Pletter(4), 'g');
    // The data set after P 4 g is read normally.
    EXPECT_EQ(DisplayLevel, 3);
}

TEST_F(KpwhlRows, BadPDataSetsAreRejected) {
    const std::string g = Grid;
    std::string p17Full = g;
    // One data set more than the list can hold. Each line is valid by itself, so the count alone
    // causes the error, and the message gives the number of the refused data set, 1000.
    for (int n = 0; n < MaxP17Records + 1; ++n) p17Full += "P 17 1 2 1 1 2 1\n";
    // With Grid, P 3 allows levels 1 to 12 and a second value up to 6, so 13 and 7 fail. In P 12
    // and P 13 error 1 is about the values before the list and error 2 about the list itself, as
    // with 10001. P 17 refuses a first index above the last, a step of 0 and a missing sixth
    // integer. In P 18 the message counts within the list: 8 is number 2 and exceeds ni - 3 = 7.
    expectRejections({
        {g + "P 0 1\n", 1, "Error in ravavu file: data set P 0 does not exist\n\n"},
        {g + "P -4\n", 1, "Error in ravavu file: data set P -4 does not exist\n\n"},
        {g + "P 3 2 2 0 1\n", 1, "Input error for P 3 in control"},
        {g + "P 3 2 2 13 1\n", 1, "Input error for P 3 in control"},
        {g + "P 3 0 2 2 1\n", 1, "Input error for P 3 in control"},
        {g + "P 3 2 7 2 1\n", 1, "Input error for P 3 in control"},
        {g + "P 3 2 2 2 2\n", 1, "Input error for P 3 in control"},
        {g + "P 6 2 1\n", 1, "Input error for P 6 in control"},
        {g + "P 6 1\n", 1, "Input error for P 6 in control"},
        {g + "P 12 0 1 5\n", 1, "Error 1 reading P 12 data set\n"},
        {g + "P 12 1 51\n", 1, "Error 1 reading P 12 data set\n"},
        {g + "P 12 1 -1\n", 1, "Error 1 reading P 12 data set\n"},
        {g + "P 12 1 2 5 10001\n", 1, "Error 2 reading P 12 data set\n"},
        {g + "P 13 1 2 0 5\n", 1, "Error 2 reading P 13 data set\n"},
        {g + "P 14 -0.5\n", 1, "Error reading P 14 data set\n"},
        {g + "P 15 -1\n", 1, "Error reading P 15 data set\n"},
        {g + "P 16 -2 1 1 1\n", 1, "Error reading P 16 data set\n"},
        {g + "P 16 0 12 1 1\n", 1, "Error reading P 16 data set\n"},
        {g + "P 16 0 1 0 1\n", 1, "Error reading P 16 data set\n"},
        {g + "P 16 0 1 1\n", 1, "Error reading P 16 data set\n"},
        {g + "P 17 1 2 1 1 2 1\nP 17 5 4 1 1 2 1\n", 1, "Error for reading P 17 data set no. 2\n\n"},
        {g + "P 17 1 2 1 3 2 1\n", 1, "Error for reading P 17 data set no. 1\n\n"},
        {g + "P 17 1 2 0 1 2 1\n", 1, "Error for reading P 17 data set no. 1\n\n"},
        {g + "P 17 1 2 1 1 2\n", 1, "Error for reading P 17 data set no. 1\n\n"},
        {p17Full, 1, "Error for reading P 17 data set no. 1000\n\n"},
        {g + "P 18 0\n", 1, "Error for P 18 data set in control file\n\n"},
        {g + "P 18 1001 1\n", 1, "Error for P 18 data set in control file\n\n"},
        {g + "P 18 3 1 8 2\n", 1, "Error for number 2 on P 18 data set in control file\n\n"},
        {g + "P 18 2 0 1\n", 1, "Error for number 1 on P 18 data set in control file\n\n"},
    });
}

// W 3 and W 5 have no expectations of their own; they stand between the others to show that
// reading goes on past them, and W 2 accepts the repeated 5.
TEST_F(KpwhlRows, WListsAreStored) {
    readControl(std::string(Grid) +
                "W 1 40 5 -3.5\nW 2 3 1 5 5\nW 3 1 2\nW 5 7\nW 4 1 0 10 1 5 1 11\nW 4 3 -1 11 1 10 1 5\n"
                "W 6 0 0\nW 6 10 5\nW 7 2 3 4 0.5 0.25\n");
    EXPECT_TRUE(W1Read);
    EXPECT_DOUBLE_EQ(Wreal(1, 3), -3.5);
    ASSERT_EQ(W2Count, 3);
    EXPECT_EQ(W2List[1], 1);
    EXPECT_EQ(W2List[3], 5);
    ASSERT_EQ(MWallNo, 2);
    // The second W 4 reads 3 -1 11 1 10 1 5: direction, sign, node, then first and last for each
    // of the two other directions. In direction 3 the node may go up to nk = 11, and the ranges
    // span i from 1 to 10 and j from 1 to 5.
    const MWallRecord& w = MWall[2];
    EXPECT_EQ(w.dir, 3);
    EXPECT_EQ(w.posneg, -1);
    EXPECT_EQ(w.node, 11);
    EXPECT_EQ(w.first1, 1);
    EXPECT_EQ(w.last1, 10);
    EXPECT_EQ(w.first2, 1);
    EXPECT_EQ(w.last2, 5);
    // The point 0 0 is accepted and counted, so the one at 10 5 is number 2. Both coordinates may
    // be 0 but not negative, as the rejections of W 6 show.
    ASSERT_EQ(W6Count, 2);
    EXPECT_EQ(FixpointI[2], 10);
    EXPECT_EQ(FixpointJ[2], 5);
    ASSERT_EQ(W7Count, 1);
    const AttractionPoint& a = AttractionPoints[1];
    EXPECT_EQ(a.type, 2);
    EXPECT_EQ(a.i, 3);
    EXPECT_EQ(a.j, 4);
    EXPECT_DOUBLE_EQ(a.strength, 0.5);
    EXPECT_DOUBLE_EQ(a.decay, 0.25);
}

TEST_F(KpwhlRows, BadWDataSetsAreRejected) {
    const std::string g = Grid;
    std::string walls = g;
    // Each of these walls is valid, so the run ends because of their number and not their
    // contents.
    for (int n = 0; n < MaxMWalls + 1; ++n) walls += "W 4 1 0 1 1 1 1 1\n";
    // Messages starting with A- come from the firsts, their order and the node; those with B- from
    // the lasts against the grid. The limits follow the direction: in direction 1 node 11 exceeds
    // ni = 10 and last1 = 6 exceeds nj = 5, while in direction 2 node 6 exceeds nj and last2 = 12
    // exceeds nk = 11.
    const std::string w4 = "Input error for W 4 in control\n";
    // The number in a W 7 message is that of the data set, so the pair with a valid first line
    // reports 2. W 2 refuses a falling list such as 5 4, an entry below 1 and one above ni.
    expectRejections({
        {g + "W 1 0.5 1 1\n", 1, "Input error for W 1 in control"},
        {g + "W 1 50 0 1\n", 1, "Input error for W 1 in control"},
        {g + "W 1 50 1 10001\n", 1, "Input error for W 1 in control"},
        {g + "W 2 300\n", 1, "Input error for W 2 in control"},
        {g + "W 2 -1\n", 1, "Input error for W 2 in control"},
        {g + "W 2 2 5 4\n", 1, "Input error for W 2 in control"},
        {g + "W 2 2 0 4\n", 1, "Input error for W 2 in control"},
        {g + "W 2 1 11\n", 1, "Input error for W 2 in control"},
        {walls, 1, w4 + "MWallNo = 30, too large\n"},
        {g + "W 4 4 0 1 1 1 1 1\n", 1, w4 + "MWall(1).dir = 4\n"},
        {g + "W 4 1 2 1 1 1 1 1\n", 1, w4 + "MWall(1).posneg = 2\n"},
        {g + "W 4 1 0 1 0 1 1 1\n", 1, w4 + "A-MWall(1)\n"},
        {g + "W 4 1 0 1 1 1 3 2\n", 1, w4 + "A-MWall(1)\n"},
        {g + "W 4 1 0 11 1 1 1 1\n", 1, w4 + "A-MWall(1).node = 11\n"},
        {g + "W 4 2 0 6 1 1 1 1\n", 1, w4 + "A-MWall(1).node = 6\n"},
        {g + "W 4 3 0 0 1 1 1 1\n", 1, w4 + "A-MWall(1).node = 0\n"},
        {g + "W 4 1 0 1 1 6 1 1\n", 1, w4 + "B-MWall(1)\n"},
        {g + "W 4 2 0 1 1 10 1 12\n", 1, w4 + "B-MWall(1)\n"},
        {g + "W 4 3 0 1 1 10 1 6\n", 1, w4 + "B-MWall(1)\n"},
        // dir is tested before posneg, the firsts before the node
        {g + "W 4 0 5 99 0 1 1 1\n", 1, w4 + "MWall(1).dir = 0\n"},
        {g + "W 4 1 0 99 2 1 1 1\n", 1, w4 + "A-MWall(1)\n"},
        {g + "W 6 11 0\n", 1, "Input error for W 6 in control: point 11 0 outside the grid\n"},
        {g + "W 6 0 -1\n", 1, "Input error for W 6 in control: point 0 -1 outside the grid\n"},
        {g + "W 6 3\n", 1, "Input error for W 6 in control\n"},
        {g + "W 7 1 1 1 0 0\nW 7 4 1 1 0 0\n", 1, "Integer error, for data set W 7, 2\n"},
        {g + "W 7 0 11 1 0 0\n", 1, "Integer error, for data set W 7, 1\n"},
        {g + "W 7 0 1 6 0 0\n", 1, "Integer error, for data set W 7, 1\n"},
        {g + "W 7 0 1\n", 1, "Integer error, for data set W 7, 1\n"},
    });
}

TEST_F(KpwhlRows, CountedWListsStopAtTheirCapacity) {
    // More W 6 lines than the first pass's budget covers: fed to the handlers directly.
    feedDataSets(Grid);
    // Setting the counts one below their limits lets a single data set of each kind reach the last
    // record, without feeding the whole list.
    W6Count = MaxFixpoints - 1;
    W7Count = MaxAttractionPoints - 1;
    feedDataSets("W 6 10 5\nW 7 3 10 5 1 2\n");
    // The last record has the index MaxFixpoints itself, because the lists start at 1; the arrays
    // must have one element more than their capacity. The same holds for the attraction points.
    ASSERT_EQ(W6Count, MaxFixpoints);
    EXPECT_EQ(FixpointI[MaxFixpoints], 10);
    EXPECT_EQ(FixpointJ[MaxFixpoints], 5);
    ASSERT_EQ(W7Count, MaxAttractionPoints);
    EXPECT_EQ(AttractionPoints[MaxAttractionPoints].j, 5);

    // The child process starts with both lists full, so one more valid data set is enough. Its
    // exit does not touch the counts here, and the W 7 check below still finds its list full.
    EXPECT_EXIT(feedDataSets("W 6 1 1\n"), ExitedWithCode(1), "");
    EXPECT_NE(log().find("Error, too many W 6 data sets\n"), std::string::npos) << log();
    EXPECT_EXIT(feedDataSets("W 7 0 1 1 0 0\n"), ExitedWithCode(1), "");
    EXPECT_NE(log().find("Error, too many W 7 data sets\n"), std::string::npos) << log();
}

// Each H point is a triple of a value and two integers, so H 3 holds 0.5 1 2 and 1.5 16 0, counted
// from 0. H 15 must be read without an error.
TEST_F(KpwhlRows, HTablesAndContourLevels) {
    readControl(std::string(Grid) + "H 3 2 0.5 1 2 1.5 16 0\nH 14 1 -2 0 0\nH 15 1 9.5 1 1\nL 3 1.5 2.5 3.5\n");
    ASSERT_EQ(HTables[3].count, 2);
    EXPECT_DOUBLE_EQ(HTables[3].value[1], 1.5);
    EXPECT_EQ(HTables[3].first[1], 16);
    EXPECT_EQ(HTables[3].second[1], 0);
    // The single point replaces the seven default points of H 14; it is not added to them.
    ASSERT_EQ(HTables[14].count, 1);
    EXPECT_DOUBLE_EQ(HTables[14].value[0], -2);
    EXPECT_DOUBLE_EQ(ContourLevels[0], 1.5);
    EXPECT_DOUBLE_EQ(ContourLevels[2], 3.5);
    // Just three levels were given, so the entry after them keeps its default 0.
    EXPECT_DOUBLE_EQ(ContourLevels[3], 0);
}

TEST_F(KpwhlRows, BadHAndLDataSetsAreRejected) {
    const std::string g = Grid;
    std::string points21 = g + "H 3 21";
    // All 21 triples are written out and valid, so the text is refused for the number of points
    // and not for a missing value. The contour levels below are built in the same way.
    for (int p = 0; p < 21; ++p) points21 += " 1.0 1 1";
    std::string levels21 = g + "L 21";
    for (int p = 0; p < 21; ++p) levels21 += " 1.0";
    // H 2 fails with 17 as first integer, where 16 is accepted in H 3 above, with -1 as second,
    // with a negative count, and with two points announced but one given. The message repeats the
    // table number even when that number is itself the error, as for H -1.
    expectRejections({
        {points21 + "\n", 1, "Input error for H 3 in control\nData points must not exceed 20\n"},
        {g + "H 2 1 0.5 17 1\n", 1, "Input error for H 2 in control\n"},
        {g + "H 2 1 0.5 1 -1\n", 1, "Input error for H 2 in control\n"},
        {g + "H 2 2 0.5 1 1\n", 1, "Input error for H 2 in control\n"},
        {g + "H -1 1 0.5 1 1\n", 1, "Input error for H -1 in control\n"},
        {g + "H 2 -1\n", 1, "Input error for H 2 in control\n"},
        {levels21 + "\n", 1, "Input error for L in control: at most 20 contour levels\n"},
    });
}

}  // namespace rows_kpwhl_test
}  // namespace
