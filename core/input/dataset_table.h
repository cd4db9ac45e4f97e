// The data-set table of the control-file reader.
//
// Each data set with positional values is one row: its letter and number, the
// kinds of its values in reading order ('d' integer, 'f' real, 'c' letter),
// their defaults, and the tests and effects that follow reading. The reader
// applies a row the same way for every data set:
//   1. read the values in order with formatted input ("%d", "%lf", " %c");
//      a value that is missing or does not convert stops the reading and
//      leaves its parameter as it was; checks marked immediate run right
//      after their value;
//   2. run the checks in the order they were added; the first one that fails
//      writes its message to the log and ends the process with its exit code;
//      then a value that did not convert (ControlReader) rejects the data set
//      with the row's own message, as a failed check does;
//   3. run the effects on other parameters.
// Data sets with reading rules of their own give a reader function instead.
//
// Rows are defined once, by the define... functions of the group files
// (rows_*.cpp), and their defaults are applied at the start of every reading.
#pragma once

#include "core/model/case_number.h"
#include "core/model/case_params.h"
#include "core/model/exit_status.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

// The capitals that start a data set of the control file.
constexpr const char* ControlLetters = "FGHIKLMNPQSTW";

// The input side of the reader: the control file and the shared data-set number.
//
// A number that is missing (the line ends and what follows is no number, the
// next data set starts, the file ends) ends a data set's values. Text on the
// value's own line where the number stands ("nan", "inf", a word), or a number
// out of range of its type, does not convert: the reads then return false and
// set notConverted, and the data set is rejected.
//
// A value must be wholly a decimal number, by the rule of every case file
// (core/model/case_number.h): a letter, a comma, a second point, `/`, `+` or
// `-` inside it or right after its digits ("1O.0" with the letter O, "1,0",
// "0.O5", "3e", "1.5.2", "1/2", "0.5+0.1", "5-10", "100.0" where an integer
// stands) would otherwise be read as the number before it, with no word. Such
// a value does not convert either (notWhole as well); every data set that
// holds one is rejected, also where a missing value would only end its list,
// and its refusal says what is wrong with the value. Text after a blank that
// follows the last value is a remark, as before.
struct ControlReader {
    std::FILE* file = nullptr;
    int dataSetNumber = 0;  // shared by F, G, H, K, M, P, Q and W
    bool notConverted = false;
    bool notWhole = false;

    bool readInt(int& v);      // a decimal integer
    bool readReal(double& v);  // a decimal number, finite
    bool readLetter(char& c);  // " %c": the next non-blank character
    // The number of a data set ("%d"): the text of F 2 and F 7 may follow it
    // without a blank.
    bool readNumberOfDataSet(int& v);
    int getChar() { return std::getc(file); }
    void ungetChar(int c) { std::ungetc(c, file); }
    // Skips blanks and line ends (as a blank in a scanf format does).
    void skipBlanks();

private:
    bool lineEnded_ = false;  // a line end was skipped since the last value
    // Skips blanks and line ends; true when a line end was among them.
    bool skipToValue();
    // After a number failed to convert: text on the value's own line that
    // does not start a data set is a value that does not convert.
    void noteFailedNumber(bool newLine);
    // A value by the case-file number rule; a value that is not wholly a
    // number sets notWhole and is named in the data set's refusal, and so
    // does one typed for a number that stands for none ("NaN", "Inf", "NA",
    // "-", digits of another script) on the value's own line.
    CaseValue scanValue(bool real, bool newLine);
};

// The data set being read, for the line that its refusal names: the file and
// the position of the data set's letter in it. The frame sets it around each
// data set; every rejectDataSet meanwhile names the line and its text.
class DataSetPlace {
public:
    DataSetPlace(std::FILE* file, long letterPos);
    ~DataSetPlace();
    DataSetPlace(const DataSetPlace&) = delete;
    DataSetPlace& operator=(const DataSetPlace&) = delete;

private:
    std::FILE* previousFile_;
    long previousPos_;
};

// The line of a file position for the messages: fileLineAt (core/model/case_number.h).

// Where in the control file the last data set of a letter and number began
// (the position of its letter; -1 when the file held none), for checks made
// after reading that name its line. Reset with the case defaults.
long dataSetPosition(char letter, int number);
void clearDataSetPositions();

// A data set whose value is not wholly a number, read by a handler without a
// table row (H, L, S, N, M, I, Q): rejected with the letter's message.
void rejectNotWhole(char letter, const ControlReader& in);

// The number of a data set that does not read, typed with a letter or a sign
// ("K l 5 10", "F l6 0.02", "K ! 5 10"): where the letter starts its line
// and a blank follows it, a text that holds a digit, or that values follow,
// was meant as the number, and the data set is refused with its line; read
// as no data set, its values kept their defaults without a word. Anything
// else (a remark) returns.
void refuseMistypedNumber(const ControlReader& in, char letter);

// InputErrorExit (core/model/exit_status.h) is the exit code of a data set
// the reader rejects (the default of every row check), and of a combination
// of data sets the program refuses to run.

// printf into a string (the rejection messages with values in them).
std::string formatMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes the message to the log and ends the process with the exit code.
// While a data set is being read (DataSetPlace) a line that names the data
// set's line and its text comes first ("In the control file, line 10: K 1 100
// iterations"). The message's last line is the log's last line, ended by one
// line end.
[[noreturn]] void rejectDataSet(int exitCode, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

struct DataSetRow;

// bool check(values, count of values read)
using RowCheckFn = bool (*)(const DataSetValues& v, int nread);
// effect on other parameters after a data set was accepted
using RowEffectFn = void (*)(DataSetValues& v, int nread);
// the text of a rejection message with values in it
using RowMessageFn = std::string (*)(const DataSetValues& v, int nread);
// a data set with reading rules of its own: reads, checks and stores everything
using RowReaderFn = void (*)(ControlReader& in, const DataSetRow& row);

struct RowCheck {
    enum Type { Range, AllRead, Custom } type = Range;
    int pos = 0;                 // Range: the position tested
    double lo = 0, hi = 0;
    bool hasLo = false, hasHi = false;
    bool loOpen = false, hiOpen = false;  // strict bounds
    bool absolute = false;       // tests |v|
    bool immediate = false;      // tested right after its value, which must convert
    RowCheckFn fn = nullptr;
    const char* message = nullptr;  // null: the row's message
    int exitCode = InputErrorExit;
    RowMessageFn messageFn = nullptr;
};

struct DataSetRow {
    char letter = 0;
    int number = 0;
    std::string kinds;                   // 'd', 'f', 'c' per position, in order
    std::vector<double> defaults;        // per position (letters as character codes)
    int required = -1;                   // values that "all read" requires (-1: all)
    std::vector<RowCheck> checks;
    std::vector<RowEffectFn> effects;
    const char* message = nullptr;       // null: the letter's default message
    int exitCode = InputErrorExit;
    RowReaderFn reader = nullptr;

    // --- building a row (each returns the row for chaining) ---
    // Range checks on position pos (1-based); inclusive unless named otherwise.
    DataSetRow& range(int pos, double lo, double hi);   // lo <= v <= hi
    DataSetRow& atLeast(int pos, double lo);            // v >= lo
    DataSetRow& above(int pos, double lo);              // v > lo
    DataSetRow& atMost(int pos, double hi);             // v <= hi
    DataSetRow& below(int pos, double hi);              // v < hi
    DataSetRow& absAtMost(int pos, double hi);          // |v| <= hi
    DataSetRow& absRange(int pos, double lo, double hi);// lo <= |v| <= hi
    DataSetRow& allRead();                              // every value (or `required`) converted
    DataSetRow& optionalFrom(int pos);                  // values from pos on may be missing
    DataSetRow& check(RowCheckFn fn);                   // custom test
    // Marks the last added check as tested right after its value is read.
    DataSetRow& immediate();
    // Message and exit code of the last added check.
    DataSetRow& orElse(const char* message, int exitCode = InputErrorExit);
    DataSetRow& orElse(RowMessageFn fn, int exitCode = InputErrorExit);
    // Message and exit code of every check without its own.
    DataSetRow& fails(const char* message, int exitCode = InputErrorExit);
    DataSetRow& then(RowEffectFn fn);
    DataSetRow& readBy(RowReaderFn fn);
};

// Defines (or redefines) the row of `letter number`. kinds: one character per value.
DataSetRow& defineRow(char letter, int number, const char* kinds, std::initializer_list<double> defaults);

// The row of a data set, or nullptr when the reader does not know it.
const DataSetRow* findRow(char letter, int number);

// Defines every row once (thread-safe); called by the reader before use.
void ensureRowsDefined();

// Writes the defaults of every row into the case parameters.
void applyRowDefaults();

// Reads, checks and stores the values of one data set by its row.
void readRowValues(ControlReader& in, const DataSetRow& row);

// The message of a rejected data set without its own: "Error for F 8 in control".
std::string defaultRowMessage(const DataSetRow& row);

// The group files' row definitions (rows_*.cpp).
void defineRowsG();
void defineRowsF1();
void defineRowsF2();
void defineRowsF3();
void defineRowsKPWHL();
void defineRowsSNMIQ();
