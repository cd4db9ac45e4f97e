// Scanner of lettered case files (control, timei, geodata, ...).
//
// These files have no line structure: a capital letter of the file's own set
// starts a record, every other character (blanks, line ends, carriage returns
// of Windows files, digits, other letters) is passed over. A byte whose low
// byte is 0xFF ends the pass, as the end of the file does. A pass may have a
// character budget: only characters the scanner itself examines count, not
// those a record handler consumes with its values.
//
// The lettered files other than the control file hold records, with text
// between them where the file's form allows it. A line of them that the
// readers would pass over while it holds a record, lost without a word, is
// held by `RecordLines`: a line the scanner itself reaches (the values of a
// record may go on on the lines after it, which its handler reads) that
// starts, after blanks, with a record letter in lower case ("h 2 0.3 0.45"),
// another single letter before numbers ("X 2 0.3 0.45"), numbers no record
// reads (a letter left out, a value too many), or a word beginning with a
// record letter with records after it (a header, "Discharge Q1 Q2", that
// would start a record) is refused with the file, the line and its text.
// Other text (a title, a remark) is passed over as before, and so is a byte-
// order mark before the first line.
#pragma once

#include <climits>
#include <cstdio>
#include <string>

struct RecordLines {
    const char* fileName = "";
    const char* letters = "";  // every record letter of the file
    // The exit code of a refused line; 0: the scanner ends the pass instead
    // and keeps the message (refusal()), for a reader that reports codes.
    int refusalCode = 0;
    // The file's own message of a record that does not start right, the
    // log's last line after the line's refusal (null: none).
    const char* ownMessage = nullptr;
    // Lines of text between the records (a title, a remark) are passed over;
    // false: the file holds records only, and a line of text is refused too.
    bool textAllowed = true;
    // Record letters whose record reads a word after it as no record (the S
    // region of geodata: "Survey 2024" leaves it unset): a word of them at a
    // line's start is text.
    const char* wordsAsText = "";
    // A line after ownMessage that says what to change, a format given the
    // refused line's number (%ld) (null: none).
    const char* ownAdvice = nullptr;
};

// For the files whose reading a line of text ends (the numbered grid point
// files, "bedrough"): whether a line after the one that holds pos starts
// with a number or with one of `letters` standing alone, that is whether
// records follow a line that would end the reading. The file position is
// kept.
bool recordLinesFollow(std::FILE* file, long pos, const char* letters);

class LetteredScanner {
public:
    // `letters`: the capitals that start a record; budget < 0: no limit.
    LetteredScanner(std::FILE* file, const char* letters, long budget = -1);
    // With the line rule of a records-only file.
    LetteredScanner(std::FILE* file, const char* letters, long budget, const RecordLines& lines);

    // The letter of the next record, or 0 when the pass ends. The handler of
    // the record then reads its values from file().
    int next();

    std::FILE* file() const { return file_; }

    // The last character the scanner read itself (EOF before the first).
    int lastChar() const { return last_; }

    // The letter next() returned begins a word (a letter follows it at
    // once, "Elbe"): text, not a record, for the readers that say so.
    bool wordFollows() const;

    // Low byte 0xFF: the end of the file or a byte 0xFF in it.
    static bool endsPass(int c) { return (c & 0xFF) == 0xFF; }

    // The message of a line refused under RecordLines with code 0 (the pass
    // ended there); empty otherwise.
    const std::string& refusal() const { return refusal_; }

    // Text of a refused line: "Error in <file>, line <n>: <text>: <why>".
    static std::string lineRefusal(std::FILE* file, long pos, const RecordLines& lines, bool beforeAnyRecord);
    // The line starting at pos starts with text (a word, a mark), not with a
    // letter of `letters` standing alone, another single letter before
    // numbers, or a number.
    static bool textLine(std::FILE* file, long pos, const char* letters);

private:
    bool isRecordLetter(int c) const;
    bool spend();
    // At a line's first character c (not a blank): true when the line starts
    // a record of the file; otherwise the line is refused (or the pass ends).
    bool lineStartsRecord(int c);

    std::FILE* file_;
    const char* letters_;
    long budget_;
    bool pendingRecord_ = false;
    int last_ = EOF;
    bool strict_ = false;
    RecordLines lines_;
    bool lineStart_ = true;
    bool recordSeen_ = false;
    std::string refusal_;
};
