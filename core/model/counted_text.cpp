/*
 * Reads numbers in sequence from one file while line follows every newline consumed. Both typed
 * readers go through read, which skips to the value, scans it and then either refuses the file or
 * reports success.
 */
#include "core/model/counted_text.h"

#include "core/model/case_number.h"
#include "core/model/log.h"

#include <cctype>
#include <climits>

bool CountedText::open(const char* fileName) {
    name = fileName;
    file = std::fopen(fileName, "r");
    line = recordLine = 1;
    return file != nullptr;
}

void CountedText::close() {
    // The null test lets the destructor run after an explicit close.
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
            // The character goes back so that the value scan starts on it; it is never a newline,
            // so line stays right.
            std::ungetc(c, file);
            return;
        }
    }
}

void CountedText::startRecord() {
    skipSpace();
    recordLine = line;
}

bool CountedText::read(bool real, int* i, double* r) {
    skipSpace();
    // Taken after the skip, so that a refusal points at the value and not at the blanks before it.
    const long pos = std::ftell(file);
    const CaseValue v = scanCaseValue(file, real);
    if (v.form == NumberForm::NotWhole)
        fatalLog(refusalCode, "%s\n", refusedValueMessage(name, file, pos, v).c_str());
    return real ? caseValueReal(v, *r) : caseValueInt(v, *i);
}

bool CountedText::readInt(int& v) { return read(false, &v, nullptr); }

bool CountedText::readReal(double& v) { return read(true, nullptr, &v); }
