// Numbers read one at a time from a text file, as formatted input reads them,
// with the lines counted on the way, so that a reader can name the line where
// a damaged file goes wrong (blanks and line ends before a value are skipped
// and counted; the value itself is converted by the runtime's own scanf).
#pragma once

#include <cstdio>

// The file is closed at the end of the scope too: a reader that meets a
// damaged file ends with a fatal error, which in the windows unwinds the
// command instead of ending the process.
struct CountedText {
    std::FILE* file = nullptr;
    long line = 1;        // line of the next character
    long recordLine = 1;  // line where the current record began (startRecord)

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
    // "%d" after skipping blanks and line ends; a value beyond the int range
    // does not convert.
    bool readInt(int& v);
    // "%lf" after skipping blanks and line ends.
    bool readReal(double& v);
};
