// The optional boundary files read at the end of the control file: cyclic,
// inflow and inspace.
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/boundary_tables.h"
#include "core/model/case_params.h"
#include "core/model/run_state.h"

#include <cstdio>
#include <string>

using ::testing::ExitedWithCode;

using BoundaryFiles = CaseFolderTest;

namespace {

// A file case: the control text, the file's content, the expected log tail and exit code.
struct BadFile {
    std::string control;
    std::string content;
    std::string logTail;
    int code;
};

const std::string TenValues = " 1 2 3 4 5 6 7 8 9 10\n";

}  // namespace

TEST_F(BoundaryFiles, MissingFilesChangeNothing) {
    readControl("G 1 6 6 5 1\n");
    std::string text = log();
    EXPECT_TRUE(contains(text, "Have not used inflow file\n"));
    EXPECT_FALSE(contains(text, "cyclic"));
    EXPECT_FALSE(contains(text, "Inspace"));
    EXPECT_EQ(InflowFileRows, 0);
    EXPECT_EQ(InspaceMode, 0);

    resetCaseState();
    readControl("G 1 6 6 5 1\nF 174 1\n");
    text = log();
    EXPECT_TRUE(contains(text, "Have not used cyclic file\nHave not used inflow file\n")) << text;
    EXPECT_EQ(CyclicRead, 0);
    EXPECT_EQ(StatusText.get(), " Have read data file    ");
}

TEST_F(BoundaryFiles, CyclicProfile) {
    struct Case {
        std::string content;
        std::string report;
        int cyclicRead;
        int level;       // a level to look at
        double u, k, e;  // its values
    };
    const Case cases[] = {
        // Stops after the record whose number is not its level, stored at that level.
        {"1 0.5 0.01 0.001\n2 0.6 0.02 0.002\n4 0.7 0.03 0.003\n5 0.8 0.04 0.004\n", "Have read 4 points from cyclic file\n",
         1, 3, 0.7, 0.03, 0.003},
        {"1 0.5 0.01 0.001\n2 0.6 0.02 0.002\n3 0.7 0.03 0.003\n4 0.8 0.04 0.004\n5 0.9 0.05 0.005\n6 9 9 9\n",
         "Have read 5 points from cyclic file\n", 1, 5, 0.9, 0.05, 0.005},
        {"1 0.5 0.01 0.001\n", "Have read 1 points from cyclic file\n", 0, 1, 0.5, 0.01, 0.001},
        // Empty lines are passed over, the end of the file ends it.
        {"\n1 0.5 0.01 0.001\n\n2 0.6 0.02 0.003\n\n", "Have read 2 points from cyclic file\n", 1, 2, 0.6, 0.02,
         0.003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        resetCaseState();
        writeFile("cyclic", c.content);
        readControl("G 1 6 6 5 1\nF 174 1\n");
        EXPECT_TRUE(contains(log(), c.report)) << log();
        EXPECT_EQ(CyclicRead, c.cyclicRead);
        EXPECT_EQ(CyclicValue2[c.level], c.u);
        EXPECT_EQ(CyclicValue3[c.level], c.k);
        EXPECT_EQ(CyclicValue4[c.level], c.e);
    }
    // The file is read only when F 174 asks for it.
    resetCaseState();
    readControl("G 1 6 6 5 1\n");
    EXPECT_EQ(CyclicValue2[1], 0.0);
}

TEST_F(BoundaryFiles, CyclicFileBeyondTheTable) {
    std::string content;
    for (int k = 1; k <= 500; ++k) content += std::to_string(k) + " 1 2 3\n";
    writeFile("cyclic", content);
    EXPECT_EXIT(readControl("G 1 4 4 600 1\nF 174 1\n"), ExitedWithCode(exitStatus(-2)), "");
    EXPECT_TRUE(endsWith(log(), "Error in reading cyclic file, more than 499 levels in cyclic file\n")) << log();
}

TEST_F(BoundaryFiles, InflowTable) {
    writeFile("inflow", "D 0 0 1 2 3 4 5\nD 10 3 1.5 2.5 3.5 4.5 5.5\nD 499 49 -1 -2 -3 4 5\n");
    readControl("G 1 6 6 5 1\n");
    EXPECT_TRUE(contains(log(), "Have read 3 points in a 499 x 49 array from inflow file\n")) << log();
    EXPECT_EQ(InflowFileRows, 499);
    EXPECT_EQ(InflowFileCols, 49);
    EXPECT_EQ(InflowU[10][3], 1.5);
    EXPECT_EQ(InflowV[10][3], 2.5);
    EXPECT_EQ(InflowW[10][3], 3.5);
    EXPECT_EQ(InflowK[10][3], 4.5);
    EXPECT_EQ(InflowEps[10][3], 5.5);
    EXPECT_EQ(InflowEps[499][49], 5.0);
    EXPECT_EQ(InflowW[499][49], -3.0);
    EXPECT_EQ(InflowU[0][0], 1.0);
}

TEST_F(BoundaryFiles, BadInflowFiles) {
    const std::string five = " 1 2 3 4 5\n";
    const std::string notD = "Error in reading inflow file, the D data set has to be used\n";
    auto writeD = [](int line) {
        return "Write line " + std::to_string(line) +
               " of inflow as a record: D at the start of the line, then the two indexes of its cell and five values\n";
    };
    const BadFile cases[] = {
        // The file's own line, then what to change.
        {"", " D 1 1" + five, notD + writeD(1), -8},
        {"", " 1 1" + five, notD + writeD(1), -8},
        {"", "D 1 1" + five + "E 1 1" + five, notD + writeD(2), -8},
        {"", "D 500 0" + five, "Error in reading inflow file, too large indexes in inflow file: 500 0\n", -2},
        {"", "D 0 50" + five, "Error in reading inflow file, too large indexes in inflow file: 0 50\n", -2},
        {"", "D -1 0" + five, "Error in reading inflow file, negative indexes in inflow file: -1 0\n", -2},
        {"", "D 10 3 1 2 3 4\n",
         "Error in reading inflow file for line: 10 3\nNote that five floating point numbers must be given\n", -3},
        // A record cut short is refused with its line, not taken for the end of the file.
        {"", "D 1 1" + five + "D 7\n", "Error in inflow, line 2: D 7: a value is missing: the record holds 1 of its 7 values (the file ends there: "
         "a line cut short?)\n",
         -3},
    };
    for (const BadFile& c : cases) {
        writeFile("inflow", c.content);
        EXPECT_EXIT(readControl("G 1 6 6 5 1\n"), ExitedWithCode(exitStatus(c.code)), "") << c.content;
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.logTail))) << c.content << "\nlog:\n" << log();
    }
}

TEST_F(BoundaryFiles, InspaceFixedValues) {
    writeFile("inspace", "A 2\nB 1" + TenValues + "B 2 11 12 13 14 15 16 17 18 19 20\n");
    readControl("G 1 6 6 5 2\n");
    EXPECT_TRUE(endsWith(log(), "Inspace file read: \n")) << log();
    EXPECT_EQ(InspaceMode, 2);
    EXPECT_EQ(InspaceFixed[1][1], 1.0);
    EXPECT_EQ(InspaceFixed[1][10], 10.0);
    EXPECT_EQ(InspaceFixed[2][10], 20.0);

    // Without an A record the file was read and not used: refused with the
    // line of its first record.
    resetCaseState();
    writeFile("inspace", "B 1" + TenValues + "B 2" + TenValues);
    EXPECT_EXIT(readControl("G 1 6 6 5 2\n"), ExitedWithCode(exitStatus(-8)), "");
    EXPECT_TRUE(endsWith(log(), "Error in inspace, line 1: B 1 1 2 3 4 5 6 7 8 9 10: a B record before the A record: "
                                "the file starts with its A record (A 1: the sediment inflow takes the file's "
                                "values), without which it is not used\n"))
        << log();
    // A blank, an empty line or a byte-order mark before the A is no reason
    // to pass it over.
    for (const std::string start : {" ", "\n", "\xEF\xBB\xBF"}) {
        resetCaseState();
        writeFile("inspace", start + "A 2\nB 1" + TenValues);
        readControl("G 1 6 6 5 2\n");
        EXPECT_EQ(InspaceMode, 2);
        EXPECT_EQ(InspaceFixed[1][10], 10.0);
    }
}

// A negative coefficient of x, y or the depth is part of a profile, not a
// negative concentration: accepted (the run tests the values it computes).
TEST_F(BoundaryFiles, InspaceProfileWithANegativeCoefficient) {
    writeFile("inspace", "A 1\nB 1 0.002 0 0 -1e-4 0 0 0 0 0 0\n");
    readControl("G 1 6 6 5 1\n");
    EXPECT_TRUE(endsWith(log(), "Inspace file read: \n")) << log();
    EXPECT_EQ(InspaceFixed[1][4], -1e-4);
}

TEST_F(BoundaryFiles, InspaceTimeSeries) {
    writeFile("inspace", "A 1\nT 100\nC 1" + TenValues + "T 100\nT 200\nC 2 11 12 13 14 15 16 17 18 19 20\n");
    readControl("G 1 6 6 5 2\nF 294 3\n");
    EXPECT_TRUE(endsWith(log(), "Inspace file read: \n")) << log();
    EXPECT_EQ(InspaceStep, 3);
    EXPECT_EQ(InspaceTime[0], 100.0);
    EXPECT_EQ(InspaceTime[2], 200.0);
    EXPECT_EQ(InspaceTable[0][1][1], 1.0);
    EXPECT_EQ(InspaceTable[0][1][10], 10.0);
    EXPECT_EQ(InspaceTable[2][2][10], 20.0);
    EXPECT_EQ(InspaceTable[1][1][1], 0.0);

    // F 294 1 holds three steps.
    resetCaseState();
    writeFile("inspace", "A 1\nT 1\nT 2\nT 3\n");
    readControl("G 1 6 6 5 2\nF 294 1\n");
    EXPECT_EQ(InspaceStep, 3);
}

TEST_F(BoundaryFiles, BadInspaceFiles) {
    const std::string two = "G 1 6 6 5 2\n";
    const BadFile cases[] = {
        {two, "A 0\n", "Error in reading the inspace file, the A data set has to be used with an integer\n", -8},
        {two, "A x\n", "Error in reading the inspace file, the A data set has to be used with an integer\n", -8},
        {two + "F 294 3\n", "A 1\nB 1" + TenValues,
         "Error in inspace file or F 294 data set: The B data set in the inspace\n"
         "file can not be used with the F 294 data set in the control file\n",
         -12},
        {two, "A 1\nB 3" + TenValues, "Error in reading the inspace file, not correct first integer on the B data set\n", -8},
        {two, "A 1\nB 1 1 2 3\n", "Error in reading the inspace file, not enough data on the B data set\n", -8},
        {two, "A 1\nT 100\n",
         "Error in reading inspace file, the T data set has to be used together with the F 294 data set\n", -9},
        {two, "A 1\nC 1" + TenValues,
         "Error in reading inspace file, the C data set has to be used together with the F 294 data set\n", -9},
        {two + "F 294 3\n", "A 1\nT 100\nT 50\n",
         "Error in reading inspace file, time steps has to increase for time step 1\n", -11},
        {two + "F 294 1\n", "A 1\nT 1\nT 2\nT 3\nT 4\n", "Error in reading inspace file, increase F 294 integer\n", -10},
        {two + "F 294 3\n", "A 1\nT 100\nC 3" + TenValues,
         "Error in reading the inspace file, not correct first integer on the C data set\nfor time step 100.000000\n\n", -8},
        {two + "F 294 3\n", "A 1\nT 100\nC 1 1 2 3 4 5 6 7 8 9\n",
         "Error in reading the inspace file, not enough data on the C data set\n"
         "for time step 100.000000, size no: 1, point no: 10\n\n",
         -8},
        // Cases the file format leaves open, refused before anything is stored.
        {two + "F 294 3\n", "A 1\nC 1" + TenValues,
         "Error in reading the inspace file, the C data set has to follow a T data set\n", -8},
        {"G 1 6 6 5 25\nF 294 3\n", "A 1\nT 1\nC 20" + TenValues,
         "Error in reading the inspace file, size no: 20 on the C data set, at most 19 sizes can be given\n"
         "for time step 1.000000\n\n",
         -8},
        {two + "F 294 3\n", "A 1\nT x\n",
         "Error in reading inspace file, no time on the T data set for time step 0\n", -8},
        // Coefficients no concentration can come from: a negative constant, a
        // value that is not a number (no range test of the run catches it).
        {two, "A 1\nB 2 -0.001 0 0 0 0 0 0 0 0 0\n",
         "Error in reading the inspace file, B data set for size 2: the concentration is negative\n", -8},
        {two, "A 1\nB 1 0.001 0 nan 0 0 0 0 0 0 0\n",
         "Error in inspace, line 2: B 1 0.001 0 nan 0 0 0 0 0 0 0: the value \"nan\" is not a number (NaN)\n", -8},
        {two + "F 294 3\n", "A 1\nT 100\nC 1 -2e-3 0 0 0 0 0 0 0 0 0\n",
         "Error in reading the inspace file, C data set for size 1 at time step 100.000000: the concentration is "
         "negative\n",
         -8},
    };
    for (const BadFile& c : cases) {
        writeFile("inspace", c.content);
        EXPECT_EXIT(readControl(c.control), ExitedWithCode(exitStatus(c.code)), "") << c.content;
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.logTail))) << c.content << "\nlog:\n" << log();
    }
}

// A value of the boundary files typed with a decimal comma, a slash, a sign
// or a letter right after its digits refuses the file with its name, line and
// text (the file's own exit code); whole numbers in any form read as typed.
TEST_F(BoundaryFiles, AValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    const struct {
        const char* file;
        const char* content;  // '@' on line 2
        const char* control;
        int code;
        const char* lineText;
    } files[] = {
        {"inflow", "D 0 0 1 2 3 4 5\nD 10 3 1.5 @ 3.5 4.5 5.5\n", "G 1 6 6 5 1\n", -3, "D 10 3 1.5 @ 3.5 4.5 5.5"},
        {"cyclic", "1 0.5 0.01 0.001\n2 @ 0.02 0.002\n", "G 1 6 6 5 1\nF 174 1\n", -2, "2 @ 0.02 0.002"},
        {"inspace", "A 2\nB 1 @ 2 3 4 5 6 7 8 9 10\n", "G 1 6 6 5 1\n", -8, "B 1 @ 2 3 4 5 6 7 8 9 10"},
    };
    for (const auto& f : files) {
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            const std::string line = typedInto(f.lineText, v.typed);
            SCOPED_TRACE(line);
            writeFile(f.file, typedInto(f.content, v.typed));
            EXPECT_EXIT(readControl(f.control), ExitedWithCode(exitStatus(f.code)), "");
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine(f.file, 2, line, v), 0), 0u) << log();
            EXPECT_TRUE(contains(last, v.says)) << last;
        }
        // A value left empty, a blank inside a number, the file cut in the line.
        for (const LineDamage& d : lineDamages()) {
            const DamagedText damaged = damagedAt(f.content, d);
            SCOPED_TRACE(std::string(f.file) + ", " + d.name);
            writeFile(f.file, damaged.content);
            EXPECT_EXIT(readControl(f.control), ExitedWithCode(exitStatus(f.code)), "");
            EXPECT_TRUE(refusesLine(log(), f.file, 2, damaged.line, d.says)) << log();
        }
        std::remove(f.file);
    }
    for (const WholeNumber& v : numbersReadAsTyped()) {
        SCOPED_TRACE(v.typed);
        resetCaseState();
        writeFile("inflow", typedInto(files[0].content, v.typed));
        writeFile("cyclic", typedInto(files[1].content, v.typed));
        readControl(files[1].control);
        EXPECT_EQ(InflowV[10][3], v.value);
        EXPECT_EQ(InflowEps[10][3], 5.5);
        EXPECT_EQ(CyclicValue2[2], v.value);
        EXPECT_EQ(CyclicValue4[2], 0.002);
    }
}
