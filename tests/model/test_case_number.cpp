// The number rule every case-file reader shares: a value is a decimal number
// followed by a blank, a line end, the end of the file or the separator of
// its file form; other characters inside or right after it make it not a
// number, and a reader refuses its file. The same text read from a file and
// from a line gives the same outcome, and the file is left where the next
// value starts.
#include "core/model/case_number.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
namespace case_number_test {

struct Typed {
    const char* text;
    bool real;
    NumberForm form;
    const char* number;  // Number: its characters; NotWhole: the value as typed
    bool decimalComma;
    const char* rest;    // what is left to read after it
};

const Typed Cases[] = {
    {"12 4", false, NumberForm::Number, "12", false, " 4"},
    {"+2\n", false, NumberForm::Number, "+2", false, "\n"},
    {"-7", false, NumberForm::Number, "-7", false, ""},
    {"1.0E+01\r\n", true, NumberForm::Number, "1.0E+01", false, "\r\n"},
    {".5\t1", true, NumberForm::Number, ".5", false, "\t1"},
    {"-.5 ", true, NumberForm::Number, "-.5", false, " "},
    {"1. x", true, NumberForm::Number, "1.", false, " x"},
    {"1.5,2", true, NumberForm::NotWhole, "1.5,2", false, ""},
    {"0,950000\n", true, NumberForm::NotWhole, "0,950000", true, "\n"},
    {"-0,025 Z", true, NumberForm::NotWhole, "-0,025", true, " Z"},
    {"1,5e3", true, NumberForm::NotWhole, "1,5e3", false, ""},
    {"1/2 3", true, NumberForm::NotWhole, "1/2", false, " 3"},
    {"0.5+0.1", true, NumberForm::NotWhole, "0.5+0.1", false, ""},
    {"5-10", false, NumberForm::NotWhole, "5-10", false, ""},
    {"1O.0", true, NumberForm::NotWhole, "1O.0", false, ""},
    {"3e ", true, NumberForm::NotWhole, "3e", false, " "},
    {"1.5.2", true, NumberForm::NotWhole, "1.5.2", false, ""},
    {"100.0", false, NumberForm::NotWhole, "100.0", false, ""},
    {"0x10", false, NumberForm::NotWhole, "0x10", false, ""},
    {"12;", false, NumberForm::NotWhole, "12;", false, ""},
    {"nan", true, NumberForm::NotWhole, "nan", false, ""},  // a word for no number
    {"NA 2", true, NumberForm::NotWhole, "NA", false, " 2"},
    {"- 3", false, NumberForm::NotWhole, "-", false, " 3"},
    {"1e400\n", true, NumberForm::NotWhole, "1e400", false, "\n"},  // beyond the largest double
    {"-x 1", true, NumberForm::None, "", false, "x 1"},               // a sign before a word: the word stays
    {"text 1", true, NumberForm::None, "", false, "text 1"},
    {"E 1", true, NumberForm::None, "", false, "E 1"},
    {"", true, NumberForm::None, "", false, ""},
};

void expectCase(const Typed& c, const CaseValue& v, const std::string& rest) {
    EXPECT_EQ(v.form, c.form);
    EXPECT_EQ(v.text, c.number);
    EXPECT_EQ(v.decimalComma, c.decimalComma);
    EXPECT_EQ(rest, c.rest);
}

TEST(CaseNumber, TheSameRuleOnALineAndInAFile) {
    for (const Typed& c : Cases) {
        SCOPED_TRACE(c.text);
        const char* p = c.text;
        const CaseValue onLine = scanCaseValue(p, c.real);
        expectCase(c, onLine, p);

        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fputs(c.text, f);
        std::rewind(f);
        const CaseValue inFile = scanCaseValue(f, c.real);
        std::string rest;
        for (int ch; (ch = std::getc(f)) != EOF;) rest += static_cast<char>(ch);
        std::fclose(f);
        expectCase(c, inFile, rest);
    }
}

// The separator of a file form ends a number as a blank does; nothing else does.
TEST(CaseNumber, ASeparatorOfTheFileFormEndsANumber) {
    const char* p = "1.5,2";
    EXPECT_EQ(scanCaseValue(p, true, ",").form, NumberForm::Number);
    EXPECT_STREQ(p, ",2");
    p = "1.5;2";
    EXPECT_EQ(scanCaseValue(p, true, ",").form, NumberForm::NotWhole);
}

// A number converts when it is one and lies in range of its type.
TEST(CaseNumber, ConversionsKeepTheValueAsTyped) {
    const struct {
        const char* text;
        bool converts;
        double value;
    } reals[] = {{"1.0E+01", true, 10.0}, {"-.5", true, -0.5}, {"1e999", false, 0}, {"2.5e-3", true, 0.0025}};
    for (const auto& r : reals) {
        const char* p = r.text;
        double x = 0;
        EXPECT_EQ(caseValueReal(scanCaseValue(p, true), x), r.converts) << r.text;
        if (r.converts) {
            EXPECT_DOUBLE_EQ(x, r.value) << r.text;
        }
    }
    const char* p = "2147483648";
    int i = 0;
    EXPECT_FALSE(caseValueInt(scanCaseValue(p, false), i));
    p = "-2147483648";
    EXPECT_TRUE(caseValueInt(scanCaseValue(p, false), i));
    EXPECT_EQ(i, -2147483647 - 1);
}

// The words of a refusal: a decimal comma is named, with the value as it
// should be typed; an integer with a point says that a whole number stands there.
TEST(CaseNumber, TheRefusalSaysWhatIsWrong) {
    const struct {
        const char* text;
        bool real;
        const char* says;
    } cases[] = {
        {"0,950000", true, "the value \"0,950000\" is not a number (a decimal comma: numbers take a decimal point, "
                           "0.950000)"},
        {"1/2", true, "the value \"1/2\" is not a number (a number ends at a blank or the line end)"},
        {"8.5", false, "the value \"8.5\" is not a number (a whole number stands here)"},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        EXPECT_EQ(notANumberText(scanCaseValue(p, c.real)), c.says);
    }
}

}  // namespace case_number_test
}  // namespace
