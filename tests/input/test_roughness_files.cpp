// The bed roughness of the grid columns (F 16, the Strickler form, the file
// "bedrough") and the water levels from a volume-fraction field ("alpha1").
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/input/roughness_files.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using ::testing::ExitedWithCode;

namespace {

class Bedrough : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        readControl("G 1 13 8 11 1\n");
    }
};

TEST_F(Bedrough, UniformValueFromF16OrTheStricklerForm) {
    struct Case {
        double f16, m, expected;
    };
    const Case cases[] = {
        {0.05, 50, 0.05},
        {-2, 50, std::pow(26.0 / 50.0, 6)},
        {-2, 2600, 1e-5},  // (26 / 2600)^6 = 1e-12, raised to the least roughness
        {1e-7, 50, 1e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f16);
        Freal(16) = c.f16;
        Wreal(1, 1) = c.m;
        readBedrough();
        EXPECT_DOUBLE_EQ(Freal(16), c.expected);
        for (int i = 2; i <= ni; ++i)
            for (int j = 2; j <= nj; ++j) ASSERT_DOUBLE_EQ(roughnessij[i][j], c.expected) << i << " " << j;
        EXPECT_EQ(roughnessij[1][5], 0.0);
        EXPECT_EQ(StatusText.get(), "have not used bedrough file ");
    }
}

TEST_F(Bedrough, FileLinesInsideTheGridSetTheirColumns) {
    Freal(16) = 0.05;
    writeFile("bedrough", "B 1 5 0.1\nB 0 5 0.2\nB 13 5 0.3\nB 3 7 0.4\nend of the roughness B 4 4 0.5\n");
    readBedrough();
    EXPECT_DOUBLE_EQ(roughnessij[1][5], 0.1);
    EXPECT_EQ(roughnessij[0][5], 0.0);
    EXPECT_DOUBLE_EQ(roughnessij[13][5], 0.05);
    EXPECT_DOUBLE_EQ(roughnessij[3][7], 0.4);
    EXPECT_DOUBLE_EQ(roughnessij[4][4], 0.05);  // the line of text ends the file
    EXPECT_TRUE(contains(log(), "Have read 2 roughness points from bedrough file\n")) << log();
    // The lines outside the grid are said.
    EXPECT_TRUE(contains(log(), "Warning: bedrough: 2 lines give columns outside the grid (i 1 to G 1's ni - 1, j 1 "
                                "to nj - 1) and are not read; the first is line 2: B 0 5 0.2\n"))
        << log();

    // A partitioned run reads its own file.
    Fint(308) = 2;
    writeFile("bedrough.mpi2", "B 6 6 0.7\n");
    readBedrough();
    EXPECT_DOUBLE_EQ(roughnessij[6][6], 0.7);
    EXPECT_DOUBLE_EQ(roughnessij[3][7], 0.05);
}

TEST_F(Bedrough, MissingFileEndsTheRunWithF90) {
    Fint(90) = 1;
    EXPECT_EXIT(readBedrough(), ExitedWithCode(exitStatus(-5)), "");
    EXPECT_TRUE(contains(log(), "Error: bedrough file not found when using F 90 1\n")) << log();
    // The log's last line says what to do.
    EXPECT_EQ(lastLineOf(log()), "F 90 1 takes the bed roughness of the grid columns from the file 'bedrough' (lines "
                                 "B i j ks), which is not found in the case folder: give it there, or use "
                                 "another F 90")
        << log();
}

// A roughness typed with a decimal comma, or with a slash, a sign or a letter
// after its digits, was read as the number before it, or ended the file with
// its column and every column after it at F 16, "Have read 1 roughness
// points", no word. Such a value refuses the file with its name, line and
// text, with the code of a missing required file (exit 25), in every form of
// the lines; whole numbers in any of their forms read as typed.
TEST_F(Bedrough, AValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    const struct Form {
        const char* content;  // '@' is the roughness of column (3, 4) on line `line`
        int line;
        const char* lineText;
    } forms[] = {
        {"B 1 5 0.1\nB 3 4 @\nB 5 5 0.6\n", 2, "B 3 4 @"},
        {"B 1 5 0.1\r\nB 3 4 @\r\nB 5 5 0.6\r\n", 2, "B 3 4 @"},
        {"\xEF\xBB\xBF" "B 1 5 0.1\nB 5 5 0.6\n\nB 3 4 @", 4, "B 3 4 @"},
    };
    Freal(16) = 0.05;
    for (const Form& f : forms)
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            const std::string line = typedInto(f.lineText, v.typed);
            SCOPED_TRACE(line);
            writeFile("bedrough", typedInto(f.content, v.typed));
            std::remove("ravavu");
            EXPECT_EXIT(readBedrough(), ExitedWithCode(exitStatus(-5)), "");
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine("bedrough", f.line, line, v), 0), 0u) << log();
            EXPECT_TRUE(contains(last, v.says)) << last;
        }
    // A roughness left empty, typed with a blank inside ("1 000"), the file
    // cut in the line: refused with the line (the lines after it, or the
    // column's own value, were dropped without a word).
    for (const Form& f : forms)
        for (const LineDamage& d : lineDamages()) {
            const DamagedText damaged = damagedAt(f.content, d);
            SCOPED_TRACE(damaged.line + ", " + d.name);
            writeFile("bedrough", damaged.content);
            std::remove("ravavu");
            EXPECT_EXIT(readBedrough(), ExitedWithCode(exitStatus(-5)), "");
            EXPECT_TRUE(refusesLine(log(), "bedrough", f.line, damaged.line, d.says)) << log();
        }
    for (const Form& f : forms)
        for (const WholeNumber& v : wholeNumbers()) {
            SCOPED_TRACE(v.typed);
            writeFile("bedrough", typedInto(f.content, v.typed));
            std::remove("ravavu");
            if (!(v.value > 0)) {
                // A number, but no roughness height: refused by its value.
                EXPECT_EXIT(readBedrough(), ExitedWithCode(exitStatus(-5)), "");
                EXPECT_EQ(lastLineOf(log()).rfind("Error in bedrough, line " + std::to_string(f.line) + ": " +
                                                      typedInto(f.lineText, v.typed) + ": the roughness ",
                                                  0),
                          0u)
                    << log();
                continue;
            }
            readBedrough();
            EXPECT_DOUBLE_EQ(roughnessij[3][4], v.value);
            EXPECT_DOUBLE_EQ(roughnessij[1][5], 0.1);
            EXPECT_DOUBLE_EQ(roughnessij[5][5], 0.6);
            EXPECT_TRUE(contains(log(), "Have read 3 roughness points from bedrough file\n")) << log();
        }
}

// A roughness is a height above 0: the wall laws take ln(30 z / ks). A 0 in
// the file (or 1e-400, which reads as 0) was taken as typed, and the flow of
// F 90 1 was not a number from its first iteration ("Roughness 0.000000
// meters", exit 4, NaN in the result files), the file never named. Such a
// value refuses the file with its line, whatever F 90 says (exit 25, as a
// missing required file); a positive value below the least roughness is
// raised to it, as F 16 is, and the log says how many and where the first
// stands; one at or above the least is taken as typed.
TEST_F(Bedrough, ARoughnessOfZeroOrBelowIsRefusedWithItsLineAndOneBelowTheLeastIsRaised) {
    const struct Case {
        const char* typed;
        const char* refusal;  // what the refusal says of the value; null: read
        double value;         // the column's roughness when read
        bool raised;
    } cases[] = {
        {"0", "reads as 0 m", 0, false},
        {"0.000000", "reads as 0 m", 0, false},
        {"1e-400", "reads as 0 m", 0, false},  // below the least double: 0
        {"-0", "reads as 0 m", 0, false},
        {"-0.02", "-0.02 m is below 0", 0, false},
        {"1e-7", nullptr, 1e-5, true},
        {"4e-320", nullptr, 1e-5, true},  // a subnormal double, still above 0
        {"0.00001", nullptr, 1e-5, false},
        {"2.5e-5", nullptr, 2.5e-5, false},
    };
    Freal(16) = 0.05;
    for (int f90 : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + ", F 90 " + std::to_string(f90));
            Fint(90) = f90;
            const std::string line = std::string("B 3 4 ") + c.typed;
            writeFile("bedrough", "B 1 5 0.1\n" + line + "\nB 5 5 1e-6\n");
            std::remove("ravavu");
            if (c.refusal) {
                EXPECT_EXIT(readBedrough(), ExitedWithCode(exitStatus(-5)), "");
                EXPECT_EQ(lastLineOf(log()), "Error in bedrough, line 2: " + line + ": the roughness " +
                                                 c.refusal +
                                                 "; a bed roughness is a height above 0 (heights below 1e-05 m are "
                                                 "raised to it)")
                    << log();
                continue;
            }
            readBedrough();
            EXPECT_DOUBLE_EQ(roughnessij[3][4], c.value);
            EXPECT_DOUBLE_EQ(roughnessij[1][5], 0.1);
            EXPECT_DOUBLE_EQ(roughnessij[5][5], 1e-5);
            const std::string warning = c.raised ? "Warning: 2 roughness values of bedrough lie below 1e-05 m and are "
                                                 "raised to it (the first on line 2: " + line + ")\n"
                                               : "Warning: 1 roughness values of bedrough lie below 1e-05 m and are "
                                                 "raised to it (the first on line 3: B 5 5 1e-6)\n";
            EXPECT_TRUE(contains(log(), "Have read 3 roughness points from bedrough file\n" + warning)) << log();
            // Where the flow does not take the file, the log says where its roughness comes from.
            EXPECT_EQ(contains(log(), "Note: F 90 is 0, so the flow does not take the roughness of bedrough (F 90 1 "
                                      "does): the bed's roughness is F 16's (or W 1's)\n"),
                      f90 == 0)
                << log();
        }
}

// A box of 3 x 2 columns, 3 cells each, bed at 0.75 m and 0.5 m cells: the
// cell centres lie at 1.0, 1.5 and 2.0 m.
class Alpha1 : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        spec_.nx1 = 3;
        spec_.ny = 2;
        spec_.nz = 3;
        spec_.bed = 0.75;
        buildBoxGrid(spec_);
    }
    // The field file with the given fraction for the cells of each level.
    std::string field(const std::vector<double>& byLevel, int count = -1) const {
        std::string text = "FoamFile\n{\n    class volScalarField;\n}\ninternalField nonuniform List<scalar>\n";
        text += std::to_string(count < 0 ? NoCells : count) + "\n(\n";
        for (int c = 1; c <= NoCells; ++c) text += std::to_string(byLevel[(c - 1) % spec_.nz]) + "\n";
        return text + ")\n;\n";
    }
    BoxGridShape spec_;
};

TEST_F(Alpha1, LevelWhereTheFractionPassesOneHalf) {
    ASSERT_DOUBLE_EQ(Czcenter[boxCell(spec_, 0, 0, 0)], 1.0);
    ASSERT_DOUBLE_EQ(Czcenter[boxCell(spec_, 0, 0, 2)], 2.0);
    writeFile("alpha1", field({0.9, 0.7, 0.4}));
    readAlpha1();
    const double level = 1.5 + (0.7 - 0.5) / (0.7 - 0.4) * 0.5;
    const BlockRecord& b = BlockTable[1];
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j) {
            ASSERT_NEAR(zval[i][j][nk], level, 1e-12) << i << " " << j;
            ASSERT_NEAR(zval[i][j][nk + 1], level, 1e-12) << i << " " << j;
        }
    EXPECT_DOUBLE_EQ(Cconc[0][2], 0.7);
}

TEST_F(Alpha1, DryColumnsTakeTheBedAndFullColumnsKeepTheirLevel) {
    const BlockRecord& b = BlockTable[1];
    // Full columns: no crossing, each keeps its level: 10 m along j = jstart,
    // 12 m along j = jend.
    for (int i = b.istart; i <= b.iend; ++i) {
        zval[i][b.jstart][nk] = 10.0;
        zval[i][b.jend][nk] = 12.0;
    }
    writeFile("alpha1", field({1.0, 1.0, 1.0}));
    readAlpha1();
    EXPECT_DOUBLE_EQ(zval[b.istart][b.jstart][nk], 11.0);  // an inner point between 10, 10, 12, 12
    EXPECT_DOUBLE_EQ(zval[b.istart - 1][b.jstart - 1][nk], 10.0);
    EXPECT_DOUBLE_EQ(zval[b.iend][b.jend][nk], 12.0);

    writeFile("alpha1", field({0.3, 0.2, 0.1}));
    readAlpha1();
    EXPECT_DOUBLE_EQ(zval[b.istart][b.jstart][nk], 0.75);
}

TEST_F(Alpha1, F354LogsOneColumnAndLeavesTheGridPoints) {
    const BlockRecord& b = BlockTable[1];
    Fint(354, 1) = b.istart + 1;
    Fint(354, 2) = b.jstart;
    const double before = zval[b.istart][b.jstart][nk];
    writeFile("alpha1", field({0.9, 0.7, 0.4}));
    readAlpha1();
    char line[100];
    std::snprintf(line, sizeof line, "water level alpha1(%d,%d): 1.833333\n", b.istart + 1, b.jstart);
    EXPECT_TRUE(contains(log(), line)) << log();
    EXPECT_EQ(zval[b.istart][b.jstart][nk], before);
}

// The count and the fractions by the number rule: a value with a decimal
// comma or other characters after its digits refuses the file with its line
// (a fraction with the code of a missing value, the count with that of a
// wrong count); whole numbers in any of their forms read as typed.
TEST_F(Alpha1, AValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    // The fifth cell's value on line 12 (five header lines, the count, "(").
    auto withFifth = [this](const std::string& value, const char* end) {
        std::string text = field({0.9, 0.7, 0.4});
        std::size_t at = text.find("(\n") + 2;
        for (int c = 1; c < 5; ++c) at = text.find('\n', at) + 1;
        text.replace(at, text.find('\n', at) - at, value);
        std::string out;
        for (char ch : text) out += ch == '\n' ? std::string(end) : std::string(1, ch);
        return out;
    };
    for (const char* end : {"\n", "\r\n"})
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            SCOPED_TRACE(std::string(v.typed) + (end[0] == '\r' ? " CRLF" : ""));
            writeFile("alpha1", withFifth(v.typed, end));
            std::remove("ravavu");
            EXPECT_EXIT(readAlpha1(), ExitedWithCode(exitStatus(-90)), "");
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine("alpha1", 12, v.typed, v), 0), 0u) << log();
            EXPECT_TRUE(contains(last, v.says)) << last;
        }
    // The fifth cell's line left empty (every later cell took the value of
    // the next, and the refusal named cell 18), "1 000", the file cut there:
    // refused at the fifth cell with its line.
    for (const LineDamage& d : lineDamages()) {
        SCOPED_TRACE(d.name);
        const std::string text = withFifth("@", "\n");
        const DamagedText damaged = damagedAt(text, d);
        writeFile("alpha1", damaged.content);
        std::remove("ravavu");
        EXPECT_EXIT(readAlpha1(), ExitedWithCode(exitStatus(-90)), "");
        EXPECT_TRUE(refusesLine(log(), "alpha1", 12, damaged.line, d.says)) << log();
        if (d.kind != LineDamage::BlankInNumber) {
            EXPECT_EQ(lastLineOf(log()), "Error in reading alpha 1 file at cell no. 5") << log();
        }
    }
    for (const WholeNumber& v : numbersReadAsTyped()) {
        SCOPED_TRACE(v.typed);
        writeFile("alpha1", withFifth(v.typed, "\n"));
        readAlpha1();
        EXPECT_DOUBLE_EQ(Cconc[0][5], v.value);
        EXPECT_DOUBLE_EQ(Cconc[0][6], 0.4);
    }
    // The count: a point where a whole number stands.
    std::string text = field({0.9, 0.7, 0.4});
    text.replace(text.find("\n18\n") + 1, 2, "18.0");
    writeFile("alpha1", text);
    std::remove("ravavu");
    EXPECT_EXIT(readAlpha1(), ExitedWithCode(exitStatus(-89)), "");
    EXPECT_EQ(lastLineOf(log()), "Error in alpha1, line 6: 18.0: the value \"18.0\" is not a number (a whole number stands here)")
        << log();
}

TEST_F(Alpha1, DamagedFilesEndTheRun) {
    struct Case {
        const char* name;
        std::string text;
        int code;
        const char* message;
    };
    std::string shortValues = field({0.9, 0.7, 0.4});
    shortValues.resize(shortValues.find("(\n") + 2 + 4 * 9);  // four values of 18
    const Case cases[] = {
        {"no file", "", -88, "Error: can not open alpha1 file\n"},
        {"no count", "FoamFile { } List<scalar>\n(\n", -89, "Error in reading number of cells from alpha 1 file\n"},
        {"a count for another grid", field({0.9, 0.7, 0.4}, 17), -89,
         "Error in reading alpha 1 file: number of cells is 17, not 18\n"},
        {"values missing", shortValues, -90, "Error in reading alpha 1 file at cell no. 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("alpha1");
        if (!c.text.empty()) writeFile("alpha1", c.text);
        std::remove("ravavu");
        EXPECT_EXIT(readAlpha1(), ExitedWithCode(exitStatus(c.code)), "");
        EXPECT_TRUE(contains(log(), c.message)) << log();
    }
}

}  // namespace
