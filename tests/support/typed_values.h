// Values as users type them into case files or a spreadsheet exports them,
// for the tests of every reader that reads numbers: the forms that are not
// wholly a number (each refuses its file), with the words the refusal says of
// it, and the forms of whole numbers with the value each means.
#pragma once

#include "support/text_search.h"

#include <string>
#include <vector>

struct NotWhollyANumber {
    const char* typed;
    const char* says;  // what the refusal says after the quoted value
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

// The text with '@' replaced by the value.
inline std::string typedInto(std::string text, const std::string& value) {
    return text.replace(text.find('@'), 1, value);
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
    return "Error in " + file + ", line " + std::to_string(line) + ": " + lineText + ": the value \"" + v.typed +
           "\" is not a number";
}
