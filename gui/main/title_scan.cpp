/*
 * Picks a provisional title out of the control file: the word is gathered in a local buffer, then
 * copied into the shared Title and returned as a string.
 */
#include "gui/main/title_scan.h"

#include "core/model/case_params.h"
#include "core/model/title.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int EndOfData = 255;

// False for EOF, so skipping blanks after the T stops at the end of the file.
bool isWhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the word after the first T; returns its stored length.
std::size_t readTitleWord(std::FILE* f, char* word) {
    bool found = false;
    for (int n = 0; n < TitleScanLimit; ++n) {
        const int c = std::getc(f);
        if (c == EOF || c == EndOfData) break;
        if (c == 'T') {
            found = true;
            break;
        }
    }
    if (!found) return 0;
    int c;
    do c = std::getc(f);
    while (isWhite(c));
    std::size_t len = 0;
    // With 69 positions, a 70th character is read but not stored.
    while (c != EOF && c != EndOfData && !isWhite(c) && len < static_cast<std::size_t>(TitleLastPosition)) {
        word[len++] = static_cast<char>(c);
        c = std::getc(f);
    }
    return len;
}
}  // namespace

std::string scanProvisionalTitle(const char* path) {
    std::memset(Title, 0, sizeof Title);
    char word[TitleLastPosition];
    std::size_t len = 0;
    if (std::FILE* f = std::fopen(path, "rb")) {
        len = readTitleWord(f, word);
        std::fclose(f);
    } else {
        static const char missing[] = "Have not found file 'control' ";
        len = sizeof missing - 1;
        std::memcpy(word, missing, len);
    }
    // No terminator is copied; position 0 and whatever follows the word keep the zeros set above.
    std::memcpy(Title + 1, word, len);
    // word has no terminator, so len bounds the search.
    return std::string(word, strnlen(word, len));
}
