// Numbers read one at a time from a text file, as formatted input reads them,
// with the lines counted on the way, so that a reader can name the line where
// a damaged file goes wrong (blanks and line ends before a value are skipped
// and counted). Values follow the number rule of the case files
// (core/model/case_number.h): a value with other characters inside or right
// after it (`0,950000`, `1/2`) refuses the file, naming it, the line and its
// text, with the exit code refusalCode.
#pragma once

#include <cstdio>

// The file is closed at the end of the scope too: a reader that meets a
// damaged file ends with a fatal error, which in the windows unwinds the
// command instead of ending the process.
struct CountedText {
    std::FILE* file = nullptr;
    const char* name = "";  // the file's name in the messages
    int refusalCode = -1;   // the error code of a value that is not a number
    long line = 1;        // line of the next character
    long recordLine = 1;  // line where the current record began (startRecord)
    long recordStart = 0; // its file position, where a reader notes it

    CountedText() = default;
    ~CountedText() { close(); }
    CountedText(const CountedText&) = delete;
    CountedText& operator=(const CountedText&) = delete;

    bool open(const char* name);  // "r"; false when the file cannot be opened
    void close();

    // One character, counting line ends; EOF at the end.
    int get();
    // Skips blanks and line ends.
    void skipSpace();
    // Skips blanks and notes the line of what follows as the record's line.
    void startRecord();
    // An integer after skipping blanks and line ends; false when no number
    // starts there or it lies beyond the int range.
    bool readInt(int& v);
    // A real after skipping blanks and line ends; false when no number starts
    // there (text, "nan") or it lies beyond the double range.
    bool readReal(double& v);

private:
    bool read(bool real, int* i, double* r);
};
