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
// So does a word or mark typed for a number that stands for none (`nan`,
// `Inf`, `NA`, `#N/A`, `-`), digits of another script and a number beyond the
// range of its type (`1e400`); other text is no value at all, where a reader
// may end a list or find the next record.
//
// The readers of the user's files read by the strict form (`scanStrictValue`
// and `CaseRecord`): any text where a value stands is refused, and so is a
// value missing from its record (an empty value, a line cut short) and a
// number after a record's last value on its line (`1 000` for 1000).
#pragma once

#include <cstdio>
#include <string>

enum class NumberForm {
    Number,    // a whole number
    None,      // no number starts here (text, a letter, the end of the file)
    NotWhole,  // a number with other characters inside or right after it
};

// What a value that is not a finite number as typed is, for its refusal.
enum class NotANumber : unsigned char {
    Trailing,         // other characters inside or right after a number ("1/2", "3e")
    DecimalComma,     // "1,5"
    PointInInteger,   // "8.5" where a whole number stands
    NaN,              // "nan", "NaN"
    Infinite,         // "inf", "Infinity", "-inf"
    OutOfRange,       // "1e400"; a whole number beyond the int range
    SpreadsheetMark,  // "NA", "N/A", "#N/A", "#VALUE!": a cell without a value
    Sign,             // "-", "+", ".": no digits
    OtherDigits,      // digits of another script ("١٢")
    OtherCharacters,  // bytes beyond ASCII
    Word,             // any other text
    TooLong,          // longer than any number a case file means
};

struct CaseValue {
    NumberForm form = NumberForm::None;
    // Number: its characters; NotWhole: the value as typed, up to the next
    // blank or line end (cut when very long).
    std::string text;
    bool decimalComma = false;  // NotWhole: a comma between digits
    bool point = false;         // NotWhole: a point where an integer stands
    NotANumber kind = NotANumber::Trailing;  // NotWhole: what it is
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

// The strict form of the rule: what stands at the position (nothing is
// skipped before it). Number: a finite real, or an integer of the int range
// (caseValueReal and caseValueInt take it). None: nothing stands there (a
// blank, a line end, a separator, the end of the file); nothing is consumed.
// NotWhole: anything else, consumed up to the next blank, line end or
// separator, with its kind (also "nan", "Inf", "NA", "#N/A", "-", "١٢" and
// "1e400"). A number below the smallest double ("1e-400") is a number: 0.
CaseValue scanStrictValue(std::FILE* f, bool real, const char* separators = "");
CaseValue scanStrictValue(const char*& p, bool real, const char* separators = "");

// A number, or a value that starts as one ("1O.0", "1,5", "1e400"): after a
// record's last value, one value too many rather than a remark.
bool startsLikeANumber(const CaseValue& v);

// Words and marks a value may be typed as that stand for no number ("NaN",
// "Inf", "Infinity", "NA", "N/A", "#N/A", "-"), case-insensitive: what a
// reader that takes other text as a remark must still refuse where a value
// stands. The kind, or false.
bool namesNoNumber(const std::string& word, NotANumber& kind);

// printf into a string, for the messages of the readers.
std::string formatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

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

// One value after blanks and line ends for the readers of the files the
// program writes, which read a value that is not finite back as written
// ("nan", "-inf"; "1e999" as inf) and test it themselves: a number by the
// rule, else "%lf" or "%d". Any other value that is not wholly a number
// ("1,5", "NA") ends the process as above. `separators` as for scanCaseValue.
bool readCaseValue(std::FILE* f, const char* fileName, int refusalCode, double& v, const char* separators = "");
bool readCaseValue(std::FILE* f, const char* fileName, int refusalCode, int& v);

// Passes over a UTF-8 byte-order mark at the start of a file (a spreadsheet's
// "CSV UTF-8" export writes one); the file position is left at the start
// otherwise. Call it right after opening.
void skipByteOrderMark(std::FILE* f);

// The values of one record of a case file by the strict rule, for readers
// whose every value must be a finite number as typed. A record is one line
// (OneLine: a line that ends before the record's last value misses a value)
// or runs over lines (Lines: values may go on on the next line; a line end
// that no number follows misses one). A value that is not a number refuses
// the file at once; a missing value is the caller's to refuse (its own
// message, or the one here); a number after the last value on its line is
// refused by end(). Every refusal names the file, the line and its text:
//   Error in koomink, line 5: 3 4 10 NA 2 0: the value "NA" is not a number ...
//   Error in koomink, line 5: 3 4 10: a value is missing: the line holds 3 of its 6 values
//   Error in geodata, line 3: E 10 1 1 000: a number after the last value of the line, "000" ...
enum class RecordSpan { OneLine, Lines };

struct ValueRange;  // core/model/value_ranges.h

class CaseRecord {
public:
    // `separators`: characters besides blanks that stand between values (the
    // comma of comma-separated files; separator() reads them).
    CaseRecord(std::FILE* f, const char* fileName, int refusalCode, RecordSpan span, const char* separators = "");

    // Line files: passes over blanks and empty lines to the next record,
    // which begins there; false at the end of the file.
    bool next(int values);
    // A record begins at the file position (lettered files: after its
    // letter); `values` it holds, for the messages (0: not said).
    void begin(int values);
    // The next value; false when it is missing.
    bool real(double& v);
    bool integer(int& v);
    // A value with a physical range (core/model/value_ranges.h): one outside
    // it refuses the file with its line, the value and the range.
    bool real(double& v, const ValueRange& range, const char* what);
    // The same test on a value read already (after a scale, say): the line
    // named is that of the value read last.
    void requireRange(double v, const ValueRange& range, const char* what) const;
    // The separator between two values (blanks around it are passed over);
    // one that is missing refuses the file.
    void separator(char c);
    // After the record's last value: the rest of its line holds blanks or a
    // remark (a OneLine record passes over it, a Lines record leaves it to
    // the scanner of letters); a number there refuses the file.
    void end();
    // Values read since begin.
    int count() const { return count_; }
    // "<file>, line <n>: <text>" of the last value read (or the record's start).
    std::string place() const;
    // The missing value, refused: "Error in <place>: a value is missing: ...".
    [[noreturn]] void refuseMissing() const;
    // With a message of the reader's own as the log's last line, after the
    // line "In <place>: a value is missing: ...".
    [[noreturn]] void refuseMissing(int code, const std::string& message) const;
    // A message of the reader's own for a value read next that is not a
    // number: it ends the log, after "In <place>: the value ... is not a
    // number"; an empty message (the default) refuses in the rule's words.
    void ownMessage(int code, const std::string& message) {
        ownCode_ = code;
        own_ = message;
    }
    // The caller refuses a value that is not a number too: real() and
    // integer() return false for it as for a missing value, and
    // refuseUnread() refuses either with the caller's message.
    void deferRefusals() { defer_ = true; }
    [[noreturn]] void refuseUnread(int code, const std::string& message) const;
    // After a deferred false: a value typed for a number stood there (not a
    // plain word, such as the letter of the next record, which a reader may
    // take for the value missing). The file stands before it again.
    bool unreadIsTyped() const { return unread_.form == NumberForm::NotWhole && unread_.kind != NotANumber::Word; }
    // "In <place>: a value is missing: ...", for a reader that goes on.
    std::string missingNote() const { return "In " + place() + ": " + missingText(); }
    // The missing value met the end of the file (a line cut short).
    bool missingAtFileEnd() const { return fileEnded_; }

    std::FILE* file() const { return f_; }

    // Lettered files: a letter of the file's records standing alone where a
    // value stands is the next record, the value missing.
    void recordLetters(const char* letters) { letters_ = letters ? letters : ""; }

private:
    bool value(bool real, int* i, double* r);
    std::string missingText() const;

    std::FILE* f_;
    const char* name_;
    int code_;
    RecordSpan span_;
    const char* separators_;
    int values_ = 0;
    int count_ = 0;
    bool lineRecord_ = false;  // begun by next(): the record is its line
    long at_ = -1;           // position of the last value read, or of the record's start
    bool fileEnded_ = false;  // the missing value met the end of the file
    int ownCode_ = 0;
    std::string own_;
    bool defer_ = false;
    const char* letters_ = "";
    CaseValue unread_;  // the value that was not a number (deferred), form None when missing
    long unreadAt_ = -1;
};
