// The number rule of every case file that holds numbers (control, koosurf,
// geodata, timei, cohesion, ...), in one place so that the readers agree.
//
// A value is a decimal number (a sign, digits, for a real a point and an
// exponent: `2`, `+2`, `-.5`, `1.`, `1.0E+01`) followed by a blank, a line end
// or the end of the file (or a separator the file form has, the comma of
// comma-separated bed points). Anything else inside or right after it (a
// comma, a letter, `/`, `+`, `-`, a second point: `0,950000`, `1O.0`, `1/2`,
// `0.5+0.1`, `5-10`, `3e`) makes the value not a number: read as the number
// before it, the case would run on another value with no word. The readers
// refuse such a file with its name, line and text.
#pragma once

#include <cstdio>
#include <string>

enum class NumberForm {
    Number,    // a whole number
    None,      // no number starts here (text, a letter, the end of the file)
    NotWhole,  // a number with other characters inside or right after it
};

struct CaseValue {
    NumberForm form = NumberForm::None;
    // Number: its characters; NotWhole: the value as typed, up to the next
    // blank or line end (cut when very long).
    std::string text;
    bool decimalComma = false;  // NotWhole: a comma between digits
    bool point = false;         // NotWhole: a point where an integer stands
};

// Reads the value that starts at the file position (blanks before it are the
// caller's). None: only a sign may have been consumed. NotWhole: the value
// as typed is consumed. `separators`: characters besides blanks that may end
// a number.
CaseValue scanCaseValue(std::FILE* f, bool real, const char* separators = "");
// The same on text; p is moved past what was read.
CaseValue scanCaseValue(const char*& p, bool real, const char* separators = "");

// The number of a scanned value; false when it is not one, or out of range
// of int (a real beyond the double range is not finite and is refused too).
bool caseValueInt(const CaseValue& v, int& x);
bool caseValueReal(const CaseValue& v, double& x);

// What is wrong with a value that is not wholly a number, for a message:
// `the value "0,950000" is not a number (a decimal comma: write 0.950000)`.
std::string notANumberText(const CaseValue& v);

// The line number (from 1) and the text of the line that holds the file
// position (the text without its line end, blanks at its end, and characters
// that are not printable; a long line is cut). The file position is restored.
struct FileLine {
    long number = 0;
    std::string text;
};
FileLine fileLineAt(std::FILE* file, long pos);

// "Error in <file>, line <n>: <text of the line>: <what is wrong>", the
// message of a case file refused at a value; the line holds position pos.
std::string refusedValueMessage(const char* fileName, std::FILE* file, long pos, const CaseValue& v);

// Values read one after another, each after blanks and line ends, by the
// rule: the count read before the first where no number starts (text, the
// end of the file, a value beyond the type's range). A value that is not
// wholly a number ends the process with refusalCode and the message above
// (fatalLog), the file's reader then closing it as it unwinds.
int readCaseReals(std::FILE* f, const char* fileName, double* v, int n, int refusalCode,
                  const char* separators = "");
int readCaseInts(std::FILE* f, const char* fileName, int* v, int n, int refusalCode, const char* separators = "");

// One value after blanks and line ends for the readers that go on to test
// what formatted input reads where no number starts ("nan" as a stone or a
// level, which they refuse in words of their own): a number by the rule, else
// "%lf" or "%d". A value that is not wholly a number ends the process as above.
// `separators` as for scanCaseValue.
bool readCaseValue(std::FILE* f, const char* fileName, int refusalCode, double& v, const char* separators = "");
bool readCaseValue(std::FILE* f, const char* fileName, int refusalCode, int& v);

// Passes over a UTF-8 byte-order mark at the start of a file (a spreadsheet's
// "CSV UTF-8" export writes one); the file position is left at the start
// otherwise. Call it right after opening.
void skipByteOrderMark(std::FILE* f);
