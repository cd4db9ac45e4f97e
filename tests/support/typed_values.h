// Values as users type them into case files or a spreadsheet exports them,
// for the tests of every reader that reads numbers: the forms that are not a
// finite number as typed (each refuses its file), with the words the refusal
// says of it; the damages of a line (a value left empty, a blank inside a
// number, a line cut short), each refused with its line; and the forms of
// whole numbers with the value each means.
#pragma once

#include "support/text_search.h"

#include <string>
#include <vector>

struct NotWhollyANumber {
    const char* typed;
    const char* says;  // what the refusal says after the quoted value
    // No digit starts it: a word or mark for no number ("nan", "NA", "-").
    bool noDigits = false;
    // Formatted input reads it as a double that is not finite ("nan", "inf",
    // "1e400"): the form the writers leave for such a value.
    bool notFinite = false;
};

inline const std::vector<NotWhollyANumber>& notWhollyNumbers() {
    static const std::vector<NotWhollyANumber> values = {
        {"0,950000", "is not a number (a decimal comma: numbers take a decimal point, 0.950000)"},
        {"1,0", "is not a number (a decimal comma: numbers take a decimal point, 1.0)"},
        {"-0,025", "is not a number (a decimal comma: numbers take a decimal point, -0.025)"},
        {"1/2", "is not a number (a number ends at a blank or the line end)"},
        {"0.5+0.1", "is not a number (a number ends at a blank or the line end)"},
        {"5-10", "is not a number (a number ends at a blank or the line end)"},
        {"1O.0", "is not a number"},  // the letter O for a zero
        {"3e", "is not a number"},
        {"1.5.2", "is not a number"},
        {"1.0D0", "is not a number"},  // the double-precision exponent of Fortran output
        // Words and marks for no number, as other programs and spreadsheets write them.
        {"nan", "is not a number (NaN)", true, true},
        {"NaN", "is not a number (NaN)", true, true},
        {"inf", "is not a number (an infinity)", true, true},
        {"Inf", "is not a number (an infinity)", true, true},
        {"Infinity", "is not a number (an infinity)", true, true},
        {"-inf", "is not a number (an infinity)", true, true},
        {"1e400", "is not a number (beyond the largest number, 1.8e308)", false, true},
        {"NA", "is not a number (a spreadsheet's mark of a cell without a value)", true},
        {"#N/A", "is not a number (a spreadsheet's mark of a cell without a value)", true},
        {"-", "is not a number (no digits)", true},
        {"\xd9\xa1\xd9\xa2", "is not a number (digits other than 0 to 9)", true},  // Arabic-Indic 12
    };
    return values;
}

struct WholeNumber {
    const char* typed;
    double value;
};

inline const std::vector<WholeNumber>& wholeNumbers() {
    static const std::vector<WholeNumber> values = {
        {"1.0E+01", 10.0}, {".5", 0.5}, {"-.5", -0.5}, {"+2", 2.0}, {"1.", 1.0}, {"7", 7.0},
    };
    return values;
}

// The whole numbers and one below the smallest double, a finite number read
// as typed: 0 (a level or a velocity may take it, a roughness may not).
inline std::vector<WholeNumber> numbersReadAsTyped() {
    std::vector<WholeNumber> values = wholeNumbers();
    values.push_back({"1e-400", 0.0});
    return values;
}

// The text with '@' replaced by the value.
inline std::string typedInto(std::string text, const std::string& value) {
    return text.replace(text.find('@'), 1, value);
}

// A text as the log shows it: bytes beyond ASCII as '?'.
inline std::string shownInLog(const std::string& text) {
    std::string out;
    for (char ch : text) out += static_cast<unsigned char>(ch) < 0x80 ? ch : '?';
    return out;
}

// The last line of a log, without its line end.
inline std::string lastLineOf(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    return lines.empty() ? std::string() : lines.back();
}

// The start of the refusal of a case file at a value, as the log's last line
// gives it (where a real stands, `says` follows it).
inline std::string refusalLine(const std::string& file, int line, const std::string& lineText,
                               const NotWhollyANumber& v) {
    return "Error in " + file + ", line " + std::to_string(line) + ": " + shownInLog(lineText) + ": the value \"" +
           shownInLog(v.typed) + "\" is not a number";
}

// The damages of a line at the place of a value ('@' in a file's text).
struct LineDamage {
    enum Kind { EmptyValue, BlankInNumber, CutLine } kind;
    const char* name;
    const char* says;  // what the refusal says of the line
};

inline const std::vector<LineDamage>& lineDamages() {
    static const std::vector<LineDamage> damages = {
        {LineDamage::EmptyValue, "an empty value", "a value is missing"},
        {LineDamage::BlankInNumber, "1 000 for 1000", "a number after the last value of the line"},
        {LineDamage::CutLine, "a line cut short", "a value is missing"},
    };
    return damages;
}

// The file's text damaged at '@' (the value "1 000", no value, or the file
// ending before the value), and the text of the damaged line as the log
// shows it (blanks at its end left out).
struct DamagedText {
    std::string content;
    std::string line;
};

inline DamagedText damagedAt(const std::string& text, const LineDamage& d) {
    const std::size_t at = text.find('@');
    const std::size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    const std::size_t end = text.find('\n', at);
    const std::string lineText = text.substr(start, (end == std::string::npos ? text.size() : end) - start);
    DamagedText out;
    switch (d.kind) {
    case LineDamage::EmptyValue:
        out.content = typedInto(text, "");
        out.line = typedInto(lineText, "");
        break;
    case LineDamage::BlankInNumber:
        out.content = typedInto(text, "1 000");
        out.line = typedInto(lineText, "1 000");
        break;
    case LineDamage::CutLine:
        out.content = text.substr(0, at);
        out.line = lineText.substr(0, at - start);
        break;
    }
    while (!out.line.empty() && (out.line.back() == ' ' || out.line.back() == '\r')) out.line.pop_back();
    if (d.kind == LineDamage::CutLine)
        while (!out.content.empty() && out.content.back() == ' ') out.content.pop_back();
    return out;
}

// The refusal of a damaged line, "<file>, line <n>: <text>: <says>", in the
// log's last line or, where the reader's own message (of a line or two) ends
// the log, in the line before that message.
inline bool refusesLine(const std::string& log, const std::string& file, int line, const std::string& text,
                        const std::string& says) {
    const std::vector<std::string> lines = linesOf(log);
    const std::string place = file + ", line " + std::to_string(line) + ": " +
                              (text.empty() ? std::string("(an empty line)") : shownInLog(text)) + ": " + says;
    for (std::size_t k = lines.size() >= 3 ? lines.size() - 3 : 0; k < lines.size(); ++k)
        if (contains(lines[k], place)) return true;
    return false;
}
