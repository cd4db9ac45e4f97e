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

namespace {
namespace case_number_strict_test {

// What stands where a number is expected, by the strict rule: a finite number
// as typed, nothing (the caller's missing value), or a value that is not one,
// with what it is. The file is left after the value, or where nothing stood.
TEST(CaseNumber, StrictValuesAreFiniteNumbersAsTyped) {
    const std::string longNumber = "1." + std::string(398, '0') + "5";  // 401 characters, a valid number
    const std::string tooLong = std::string(5000, '7');
    const struct {
        std::string text;
        bool real;
        NumberForm form;
        NotANumber kind;  // NotWhole: what it is
        const char* rest;
    } cases[] = {
        {"2.5 x", true, NumberForm::Number, NotANumber::Trailing, " x"},
        {"1e-400\n", true, NumberForm::Number, NotANumber::Trailing, "\n"},  // below the smallest double: 0
        {longNumber, true, NumberForm::Number, NotANumber::Trailing, ""},
        {" 1", true, NumberForm::None, NotANumber::Trailing, " 1"},
        {"\n1", true, NumberForm::None, NotANumber::Trailing, "\n1"},
        {"", true, NumberForm::None, NotANumber::Trailing, ""},
        {"nan 1", true, NumberForm::NotWhole, NotANumber::NaN, " 1"},
        {"NaN", true, NumberForm::NotWhole, NotANumber::NaN, ""},
        {"Infinity\n", true, NumberForm::NotWhole, NotANumber::Infinite, "\n"},
        {"-inf", true, NumberForm::NotWhole, NotANumber::Infinite, ""},
        {"1e400", true, NumberForm::NotWhole, NotANumber::OutOfRange, ""},
        {"2147483648", false, NumberForm::NotWhole, NotANumber::OutOfRange, ""},
        {"NA\t2", true, NumberForm::NotWhole, NotANumber::SpreadsheetMark, "\t2"},
        {"#N/A", true, NumberForm::NotWhole, NotANumber::SpreadsheetMark, ""},
        {"- 1", true, NumberForm::NotWhole, NotANumber::Sign, " 1"},
        {"\xd9\xa1\xd9\xa2", true, NumberForm::NotWhole, NotANumber::OtherDigits, ""},
        {"\xc2\xb5m", true, NumberForm::NotWhole, NotANumber::OtherCharacters, ""},
        {"end of file", true, NumberForm::NotWhole, NotANumber::Word, " of file"},
        {"1,5", true, NumberForm::NotWhole, NotANumber::DecimalComma, ""},
        {"8.5", false, NumberForm::NotWhole, NotANumber::PointInInteger, ""},
        {tooLong, false, NumberForm::NotWhole, NotANumber::TooLong, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const char* p = c.text.c_str();
        const CaseValue onLine = scanStrictValue(p, c.real);
        EXPECT_EQ(onLine.form, c.form);
        if (c.form == NumberForm::NotWhole) {
            EXPECT_EQ(onLine.kind, c.kind);
        }
        EXPECT_EQ(std::string(p), c.rest);

        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fputs(c.text.c_str(), f);
        std::rewind(f);
        const CaseValue inFile = scanStrictValue(f, c.real);
        std::string rest;
        for (int ch; (ch = std::getc(f)) != EOF;) rest += static_cast<char>(ch);
        std::fclose(f);
        EXPECT_EQ(inFile.form, onLine.form);
        EXPECT_EQ(inFile.kind, onLine.kind);
        EXPECT_EQ(rest, c.rest);
        // A number converts, as typed.
        double x = -1;
        int i = -1;
        if (c.form == NumberForm::Number) {
            EXPECT_TRUE(c.real ? caseValueReal(onLine, x) : caseValueInt(onLine, i));
        }
    }
    const char* p = "1e-400";
    double x = -1;
    ASSERT_TRUE(caseValueReal(scanStrictValue(p, true), x));
    EXPECT_EQ(x, 0.0);
    p = longNumber.c_str();
    ASSERT_TRUE(caseValueReal(scanStrictValue(p, true), x));
    EXPECT_EQ(x, 1.0);
}

// The refusal names what the value is, so that a user knows what to type.
TEST(CaseNumber, TheRefusalNamesWhatTheValueIs) {
    const struct {
        const char* text;
        bool real;
        const char* says;
    } cases[] = {
        {"NaN", true, "the value \"NaN\" is not a number (NaN)"},
        {"-Infinity", true, "the value \"-Infinity\" is not a number (an infinity)"},
        {"1e400", true, "the value \"1e400\" is not a number (beyond the largest number, 1.8e308)"},
        {"99999999999", false, "the value \"99999999999\" is not a number (a whole number beyond -2147483648 to "
                               "2147483647)"},
        {"#N/A", true, "the value \"#N/A\" is not a number (a spreadsheet's mark of a cell without a value)"},
        {"-", true, "the value \"-\" is not a number (no digits)"},
        {"\xd9\xa1\xd9\xa2", true, "the value \"????\" is not a number (digits other than 0 to 9)"},
        {"abc", true, "the value \"abc\" is not a number"},
        {"1,5", true, "the value \"1,5\" is not a number (a decimal comma: numbers take a decimal point, 1.5)"},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        EXPECT_EQ(notANumberText(scanStrictValue(p, c.real)), c.says);
    }
}

std::FILE* fileOf(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    return f;
}

// A record on one line: empty lines between records pass, the end of the file
// ends the records, a line end is a value missing; a remark after the values
// is passed over with the rest of its line.
TEST(CaseNumber, ARecordOfOneLine) {
    std::FILE* f = fileOf("\n1 2.5 3\n\n  4 5 6 remark\n7 8\n");
    CaseRecord line(f, "points", -1, RecordSpan::OneLine);
    int i = 0;
    double a = 0, b = 0;
    ASSERT_TRUE(line.next(3));
    EXPECT_TRUE(line.integer(i) && line.real(a) && line.real(b));
    line.end();
    EXPECT_EQ(i, 1);
    EXPECT_EQ(a, 2.5);
    ASSERT_TRUE(line.next(3));
    EXPECT_TRUE(line.integer(i) && line.real(a) && line.real(b));
    line.end();
    EXPECT_EQ(b, 6.0);
    ASSERT_TRUE(line.next(3));
    EXPECT_TRUE(line.integer(i) && line.real(a));
    EXPECT_FALSE(line.real(b));  // the line ends: missing
    EXPECT_EQ(line.count(), 2);
    EXPECT_EQ(line.missingNote(), "In points, line 5: 7 8: a value is missing: the line holds 2 of its 3 values");
    std::fclose(f);
}

// A record over lines (a lettered file): values go on on the next line; the
// letter of the next record, a word on a later line and the end of the file
// are a value missing, and the word is left for the scanner of letters.
TEST(CaseNumber, ARecordOverLines) {
    std::FILE* f = fileOf("1 2\n3 E 4 5\nnext record");
    CaseRecord record(f, "geodata", -1, RecordSpan::Lines);
    record.recordLetters("EZ");
    record.begin(3);
    double v[3] = {};
    EXPECT_TRUE(record.real(v[0]) && record.real(v[1]) && record.real(v[2]));
    EXPECT_EQ(v[2], 3.0);
    record.begin(3);
    EXPECT_FALSE(record.real(v[0]));  // "E" on the line: the next record
    EXPECT_EQ(std::getc(f), 'E');
    record.begin(3);
    EXPECT_TRUE(record.real(v[0]) && record.real(v[1]));
    EXPECT_FALSE(record.real(v[2]));  // a word on the next line
    EXPECT_EQ(std::getc(f), 'n');
    EXPECT_EQ(record.missingNote(), "In geodata, line 2: 3 E 4 5: a value is missing: the record holds 2 of its 3 values");
    std::fclose(f);
}

}  // namespace case_number_strict_test
}  // namespace
