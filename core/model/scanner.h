// Scanner of lettered case files (control, timei, geodata, ...).
//
// These files have no line structure: a capital letter of the file's own set
// starts a record, every other character (blanks, line ends, carriage returns
// of Windows files, digits, other letters) is passed over. A byte whose low
// byte is 0xFF ends the pass, as the end of the file does. A pass may have a
// character budget: only characters the scanner itself examines count, not
// those a record handler consumes with its values.
#pragma once

#include <climits>
#include <cstdio>

class LetteredScanner {
public:
    // `letters`: the capitals that start a record; budget < 0: no limit.
    LetteredScanner(std::FILE* file, const char* letters, long budget = -1);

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

private:
    bool isRecordLetter(int c) const;
    bool spend();

    std::FILE* file_;
    const char* letters_;
    long budget_;
    bool pendingRecord_ = false;
    int last_ = EOF;
};
