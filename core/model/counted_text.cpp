#include "core/model/counted_text.h"

#include <cctype>
#include <climits>

bool CountedText::open(const char* name) {
    file = std::fopen(name, "r");
    line = recordLine = 1;
    return file != nullptr;
}

void CountedText::close() {
    if (file) std::fclose(file);
    file = nullptr;
}

int CountedText::get() {
    const int c = std::getc(file);
    if (c == '\n') ++line;
    return c;
}

void CountedText::skipSpace() {
    int c;
    while ((c = std::getc(file)) != EOF) {
        if (c == '\n') {
            ++line;
        } else if (!std::isspace(c)) {
            std::ungetc(c, file);
            return;
        }
    }
}

void CountedText::startRecord() {
    skipSpace();
    recordLine = line;
}

bool CountedText::readInt(int& v) {
    skipSpace();
    long long x = 0;
    // A digit string too long for long long saturates, and then lies outside int too.
    if (std::fscanf(file, "%lld", &x) != 1 || x < INT_MIN || x > INT_MAX) return false;
    v = static_cast<int>(x);
    return true;
}

bool CountedText::readReal(double& v) {
    skipSpace();
    return std::fscanf(file, "%lf", &v) == 1;
}
