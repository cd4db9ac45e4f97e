// Sediment and water-quality data sets S, N, M, I and Q of the control file.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/input/kread.h"
#include "core/model/case_params.h"
#include "core/model/scanner.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
namespace rows_snmiq_test {

using ::testing::ExitedWithCode;

namespace {

// A case state as G 1 and the F data sets before the tested lines would leave it.
struct CaseSizes {
    // Also the starting value for a row written as {}, so such rows run with one fraction.
    int nfractions = 1;
    // Both the M and the Q checks depend on this. With 5 a second M index of 4 passes and 5 is
    // refused, and with 2 a Q constituent may be 0 or 1.
    int f50 = 0;
    // A value of 1 lifts the coarsest-first check on the S data sets, provided it is in force
    // before they are read.
    int f260 = 0;
};

// The reset comes first, since it would otherwise wipe the sizes set after it. Because they go
// straight into the globals, a test can feed data sets without a control file holding G and F
// lines.
void prepare(const CaseSizes& s) {
    resetCaseState();
    ni = 10;
    nj = 5;
    nk = 11;
    nfractions = s.nfractions;
    Fint(50) = s.f50;
    Fint(260) = s.f260;
}

// Rows fill the setup by position: {2} means two fractions with F 50 and F 260 at 0, and {1, 5, 0}
// sets all three.
struct Rejection {
    CaseSizes setup;
    std::string text;
    std::string message;
};

}  // namespace

class SnmiqRows : public CaseFolderTest {
protected:
    // Each text, fed after its setup, must end the process with exit code 1
    // and leave the message in the log.
    void expectRejections(const std::vector<Rejection>& cases) {
        for (const Rejection& c : cases) {
            // Every case adds to the same log file on disk, so it is removed here to keep the
            // message of an earlier case from satisfying a later one.
            std::remove("ravavu");
            prepare(c.setup);
            // The feeding runs in the child process of the death test, so the exit doesn't stop
            // the loop and the globals it changes are lost. Only the log file carries the result
            // back. The empty pattern accepts any stderr output.
            EXPECT_EXIT(feedDataSets(c.text), ExitedWithCode(1), "") << c.text;
            const std::string text = log();
            // Comparing the end of the log proves that nothing was logged after the message, while
            // earlier warnings are still allowed.
            EXPECT_TRUE(endsWith(text, asLogEnd(c.message))) << c.text << "\nlog:\n" << text;
        }
    }
};

TEST_F(SnmiqRows, Defaults) {
    readControl("G 1 10 5 11 1\n");
    // The upper bound is inclusive and one past the maximum because fraction nfractions + 1 can be
    // given too, even when nfractions is at its maximum.
    for (int i = 0; i <= MaxSedimentFractions + 1; ++i) {
        EXPECT_DOUBLE_EQ(Diameter[i], 0) << i;
        EXPECT_DOUBLE_EQ(FallVelocity[i], 0) << i;
    }
    // Distribution 0 starts with its whole share on size 1, so its fractions add up to 1 without
    // any N data set.
    for (int d = 0; d < NoNDistributions; ++d)
        for (int s = 0; s <= MaxNSizes; ++s) EXPECT_DOUBLE_EQ(NDistribution[d][s], d == 0 && s == 1 ? 1.0 : 0.0);
    for (int m = 0; m < NoMInflowRecords; ++m)
        for (int s = 0; s < MInflowEntries; ++s) {
            // An unread entry needs -1, because 0 is already the order of the first M data set
            // read.
            EXPECT_EQ(MInflow[m].order[s], -1);
            EXPECT_DOUBLE_EQ(MInflow[m].value[s], 0);
        }
    EXPECT_EQ(NCount, 0);
    EXPECT_EQ(MCount, 0);
    EXPECT_EQ(QCount, 0);
    EXPECT_DOUBLE_EQ(IList[0], 0);
    EXPECT_STREQ(ConstituentName[0], "");
}

TEST_F(SnmiqRows, SizeFractionsCoarsestFirst) {
    readControl("G 1 10 5 11 2\nS 1 0.002 0.1\nS 2 0.001 0.05\nS 3 0.0005 0.01\n");
    EXPECT_DOUBLE_EQ(Diameter[1], 0.002);
    EXPECT_DOUBLE_EQ(FallVelocity[2], 0.05);
    // Fraction nfractions + 1 is accepted.
    EXPECT_DOUBLE_EQ(Diameter[3], 0.0005);
    EXPECT_DOUBLE_EQ(FallVelocity[3], 0.01);

    // With F 260 the order is free.
    prepare({2, 0, 1});
    // Fraction 2 is coarser than fraction 1 here (0.003 against 0.002), which would end the run if
    // F 260 were 0.
    feedDataSets("S 1 0.002 0.1\nS 2 0.003 0.2\n");
    EXPECT_DOUBLE_EQ(Diameter[2], 0.003);
}

TEST_F(SnmiqRows, F260WorksOnlyForTheSDataSetsAfterIt) {
    readControl("G 1 10 5 11 2\nF 260 1\nS 1 0.002 0.1\nS 2 0.003 0.2\n");
    EXPECT_EQ(Fint(260), 1);
    EXPECT_DOUBLE_EQ(Diameter[2], 0.003);
    // Without this reset, the F 260 value and the diameters of the first reading would still be
    // there, and the second reading could pass for the wrong reason.
    resetCaseState();
    // The sizes are compared as each S line is read, so S 2 ends the run before the F 260 line
    // below it is reached.
    EXPECT_EXIT(readControl("G 1 10 5 11 2\nS 1 0.002 0.1\nS 2 0.003 0.2\nF 260 1\n"), ExitedWithCode(1), "");
    EXPECT_NE(log().find("Input error for S 2 in control file: The coarsest sediment sizes have to be given first\n"),
              std::string::npos);
}

TEST_F(SnmiqRows, BadSDataSetsAreRejected) {
    const std::string order = "The coarsest sediment sizes have to be given first\n";
    // With two fractions the valid first integers are 1 to 3, so 0 and 4 fall just outside. A
    // negative, too large, nan or absent float gives the same message, which names the fraction
    // and not the float at fault.
    expectRejections({
        {{2}, "S 4 0.001 0.1\n", "Input error for S in control: incorrect first integer\n"},
        {{2}, "S 0 0.001 0.1\n", "Input error for S in control: incorrect first integer\n"},
        {{2}, "S 1 -0.001 0.1\n", "Input error for S in control in second or third float for i=1\n"},
        {{2}, "S 2 0.001 -2e6\n", "Input error for S in control in second or third float for i=2\n"},
        // A negative fall velocity would carry the sediment up out of the water.
        {{2}, "S 1 0.001 -0.1\n", "Input error for S in control in second or third float for i=1\n"},
        {{2}, "S 3 0.0005 -0.01\n", "Input error for S in control in second or third float for i=3\n"},
        {{2}, "S 1 2e6 0.1\n", "Input error for S in control in second or third float for i=1\n"},
        {{2}, "S 1 nan 0.1\n", "Input error for S in control in second or third float for i=1\n"},
        {{2}, "S 1 0.001\n", "Input error for S in control in second or third float for i=1\n"},
        {{2}, "S 1 0.002 0.1\nS 2 0.003 0.2\n", "Input error for S 2 in control file: " + order},
        // Compared with the default of fraction 1 when no S 1 came before.
        {{2}, "S 2 0.001 0.05\n", "Input error for S 2 in control file: " + order},
    });
}

TEST_F(SnmiqRows, NDistributions) {
    readControl("G 1 10 5 11 2\nN 0 1 0.6\nN 0 2 0.4\n");
    EXPECT_DOUBLE_EQ(NDistribution[0][1], 0.6);
    EXPECT_DOUBLE_EQ(NDistribution[0][2], 0.4);
    EXPECT_EQ(NCount, 2);

    resetCaseState();
    // Size 3 is accepted with one fraction, so nfractions doesn't limit the size index.
    // Distribution 19 and size 49 are the highest accepted, as 20 and 50 are refused.
    readControl("G 1 10 5 11 1\nN 1 3 0.5\nN 19 49 1\n");
    EXPECT_DOUBLE_EQ(NDistribution[1][3], 0.5);
    EXPECT_DOUBLE_EQ(NDistribution[19][49], 1.0);
    // Data sets for a distribution other than 0 draw a warning, yet they are stored and counted.
    EXPECT_EQ(NCount, 2);
    const std::string warning =
        "Input error for N data set in control file: in KOBRU 2 there is only\n"
        "one grain size distribution for the N data sets, and it has number 0.\n"
        "If you want a spatially varying grain size distribution, use the fracres file\n\n";
    const std::string text = log();
    const std::size_t first = text.find(warning);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching from one character past the first match requires a second copy, one for each of
    // the two N lines.
    EXPECT_NE(text.find(warning, first + 1), std::string::npos);
}

TEST_F(SnmiqRows, BadNDataSetsAreRejected) {
    expectRejections({
        {{}, "N 0 50 0.1\n", "Input error for N data set in control file, size 50, fraction 0.100000\n"},
        {{}, "N 0 0 0.1\n", "Input error for N data set in control file, size 0, fraction 0.100000\n"},
        {{}, "N 0 1 1.5\n", "Input error for N data set in control file, size 1, fraction 1.500000\n"},
        {{}, "N 0 1 -0.1\n", "Input error for N data set in control file, size 1, fraction -0.100000\n"},
        {{}, "N 20 1 0.1\n", "Input error for N data set in control file, distribution 20\n"},
        {{}, "N -1 1 0.1\n", "Input error for N data set in control file, distribution -1\n"},
    });
}

TEST_F(SnmiqRows, MInflowValuesInReadingOrder) {
    // The three lines get orders 0, 1 and 2. The last repeats entry 2 0, so 7 replaces 12.5 and
    // order 2 replaces 0, while MCount counts lines read and reaches 3, not the two distinct
    // entries.
    readControl("G 1 10 5 11 1\nM 2 0 12.5\nM 9 1 3\nM 2 0 7\n");
    EXPECT_DOUBLE_EQ(MInflow[2].value[0], 7);
    EXPECT_EQ(MInflow[2].order[0], 2);
    EXPECT_DOUBLE_EQ(MInflow[9].value[1], 3);
    EXPECT_EQ(MInflow[9].order[1], 1);
    EXPECT_EQ(MInflow[2].order[1], -1);
    EXPECT_EQ(MCount, 3);

    // Second index below F 50 or up to nfractions.
    prepare({1, 5, 0});
    // Index 4 is above nfractions = 1 and passes only because it is below F 50 = 5.
    feedDataSets("M 1 4 1.0\nM 1 1 2.0\n");
    EXPECT_DOUBLE_EQ(MInflow[1].value[4], 1.0);
    EXPECT_EQ(MInflow[1].order[1], 1);
    prepare({30, 0, 0});
    // Here F 50 is 0 and nfractions = 30 admits the index; 19 is the last of the 20 entries.
    feedDataSets("M 1 19 1.5\n");
    EXPECT_DOUBLE_EQ(MInflow[1].value[19], 1.5);
}

TEST_F(SnmiqRows, BadMDataSetsAreRejected) {
    const std::string second = "Second integer less than zero, or larger than what is given on F 50 data set\n";
    const std::string first = "First integer must be between 1 and 9\n";
    // An index equal to F 50 is already too large, as M 1 5 shows. An unreadable value gives the
    // heading line alone, without a reason after it.
    expectRejections({
        {{}, "M 10 0 1\n", "Error for M 10 data set\n" + first},
        {{}, "M 0 0 1\n", "Error for M 0 data set\n" + first},
        {{1, 5, 0}, "M 1 5 1.0\n", "Error for M 1 5 data set\n" + second},
        {{1, 0, 0}, "M 1 -1 1.0\n", "Error for M 1 -1 data set\n" + second},
        // Let through by the F 50 test, but beyond the 20 entries of a group.
        {{30, 0, 0}, "M 1 20 1.0\n", "Error for M 1 20 data set\n" + second},
        {{1, 0, 0}, "M 1 0 x\n", "Error for M 1 0 data set\n"},
    });
}

TEST_F(SnmiqRows, IValuesWarnAndAreStored) {
    readControl("G 1 10 5 11 1\nI 0 1.5\nI 1 2.5\n");
    EXPECT_DOUBLE_EQ(IList[0], 1.5);
    EXPECT_DOUBLE_EQ(IList[1], 2.5);
    EXPECT_NE(log().find("Warning, the values on the I data set in the control file are not used in KOBRU 2\n"
                         "Use the timei file or the M data set instead\n\n"),
              std::string::npos);
    // With one fraction the indices 0 and 1 are stored above, so 2 and -1 are the nearest ones
    // outside.
    expectRejections({
        {{1}, "I 2 1.0\n", "Input error for I in control"},
        {{1}, "I -1 1.0\n", "Input error for I in control"},
    });
}

TEST_F(SnmiqRows, QRecordsAndNames) {
    prepare({1, 2, 0});
    feedDataSets(
        "Q 1 0 0.5\nQ 2 1 2 3.0\nQ 7 0 1.0\nQ 0 1 Oxygen\n"
        "Q 291 1 0 1 1 2 3 4 5 6 7 8 9\n"
        "Q 6100 0 1 1 1 1 1 1 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0\n"
        "Q 0 0 " + std::string(39, 'n') + "\n");
    // Seven lines are fed: the two with code 0 set names and the one with code 7 is skipped, which
    // leaves four records.
    ASSERT_EQ(QCount, 4);
    const QRecord& a = QList[0];
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.constituent, 0);
    EXPECT_DOUBLE_EQ(a.param[0], 0.5);
    EXPECT_EQ(a.iparam[0], 0);
    const QRecord& b = QList[1];
    EXPECT_EQ(b.code, 2);
    EXPECT_EQ(b.constituent, 1);
    EXPECT_EQ(b.iparam[0], 2);  // may equal F 50
    EXPECT_DOUBLE_EQ(b.param[0], 3.0);
    EXPECT_DOUBLE_EQ(b.param[1], 0);
    // Code 7 is unknown: no record, its value is scanned as text.
    const QRecord& c = QList[2];
    // After the code and constituent 1, this line holds two integers, 0 and 1, and then nine
    // floats, 1 to 9. Places it doesn't use, such as iparam[2] and param[9], stay 0.
    EXPECT_EQ(c.code, 291);
    EXPECT_EQ(c.iparam[0], 0);
    EXPECT_EQ(c.iparam[1], 1);
    EXPECT_EQ(c.iparam[2], 0);
    EXPECT_DOUBLE_EQ(c.param[0], 1);
    EXPECT_DOUBLE_EQ(c.param[8], 9);
    EXPECT_DOUBLE_EQ(c.param[9], 0);
    const QRecord& d = QList[3];
    EXPECT_EQ(d.code, 6100);
    // This code takes six integers and ten floats, so index 5 and param[9] are the last values on
    // the line.
    EXPECT_EQ(d.iparam[5], 1);
    EXPECT_DOUBLE_EQ(d.param[9], 1.0);
    EXPECT_STREQ(ConstituentName[1], "Oxygen");
    // 39 characters is the longest name accepted; 40 are refused.
    EXPECT_EQ(std::string(ConstituentName[0]), std::string(39, 'n'));
}

TEST_F(SnmiqRows, QThroughTheReader) {
    // F 50 stands before the Q lines so that constituent 1 is below the limit when they are
    // checked.
    readControl("G 1 10 5 11 1\nF 50 2\nQ 0 1 Oxygen\nQ 4 1 0 1 0.5 0.25\n");
    EXPECT_EQ(Fint(50), 2);
    ASSERT_EQ(QCount, 1);
    EXPECT_EQ(QList[0].iparam[1], 1);
    EXPECT_DOUBLE_EQ(QList[0].param[1], 0.25);
    EXPECT_STREQ(ConstituentName[1], "Oxygen");
}

TEST_F(SnmiqRows, BadQDataSetsAreRejected) {
    const CaseSizes two{1, 2, 0};
    std::string full;
    // The bound is inclusive, giving MaxQRecords + 1 valid lines, so that only the last finds the
    // list full.
    for (int n = 0; n <= MaxQRecords; ++n) full += "Q 1 0 0.5\n";
    // The message names the code alone when the code or constituent is refused, and both once the
    // constituent has been accepted and a later value fails.
    expectRejections({
        {two, "Q 1 2 0.5\n", "Input error for Q 1 in control\n"},
        {two, "Q 1 -1 0.5\n", "Input error for Q 1 in control\n"},
        {two, "Q 10001 0\n", "Input error for Q 10001 in control\n"},
        {two, "Q -1 0\n", "Input error for Q -1 in control\n"},
        {two, "Q 1 x\n", "Input error for Q 1 in control\n"},
        {two, "Q 3 1 2 0 1.0\n", "Input error for Q 3 1 in control\n"},
        {two, "Q 2 1 3 1.0\n", "Input error for Q 2 1 in control\n"},
        {two, "Q 340 0 1 1 -1 1 2 3 4\n", "Input error for Q 340 0 in control\n"},
        {two, "Q 42 0 1 2 3\n", "Input error for Q 42 0 in control\n"},
        {two, "Q 4 0 1 1 0.5 x\n", "Input error for Q 4 0 in control\n"},
        {two, "Q 0 1\n", "Input error for Q 0 1 in control\n"},
        {two, "Q 0 1 " + std::string(40, 'n') + "\n", "Input error for Q 0 1 in control\n"},
        {two, full, "Input error for Q 1 0 in control\n"},
    });
}

}  // namespace rows_snmiq_test
}  // namespace
