#include "core/model/scanner.h"

#include <cctype>
#include <cstring>

LetteredScanner::LetteredScanner(std::FILE* file, const char* letters, long budget)
    : file_(file), letters_(letters), budget_(budget < 0 ? LONG_MAX : budget) {}

bool LetteredScanner::isRecordLetter(int c) const {
    return c >= 'A' && c <= 'Z' && std::strchr(letters_, c) != nullptr;
}

// Counts one examined character; false when the budget is used up.
bool LetteredScanner::spend() { return --budget_ > 0; }

int LetteredScanner::next() {
    if (pendingRecord_) {
        pendingRecord_ = false;
        if (!spend()) return 0;
    }
    for (;;) {
        const int c = std::getc(file_);
        last_ = c;
        if (endsPass(c)) return 0;
        if (isRecordLetter(c)) {
            pendingRecord_ = true;
            return c;
        }
        if (!spend()) return 0;
    }
}

bool LetteredScanner::wordFollows() const {
    const int c = std::getc(file_);
    if (c != EOF) std::ungetc(c, file_);
    return c != EOF && c < 128 && std::isalpha(c);
}
