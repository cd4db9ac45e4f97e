/*
 * Copies the case title out of Title within fixed bounds, into a buffer or a string.
 */
#include "core/model/title.h"
#include "core/model/case_params.h"

static_assert(TitleLastPosition < TitleSize, "title positions must lie inside Title");

std::size_t caseTitle(char* out, std::size_t n) {
    if (n == 0) return 0;
    std::size_t len = 0;
    // One byte stays free for the terminator: n = 5 copies at most four characters.
    for (int p = 1; p <= TitleLastPosition && len + 1 < n; ++p) {
        const char c = Title[p];
        if (c == '\0') break;
        out[len++] = c;
    }
    out[len] = '\0';
    return len;
}

std::string caseTitle() {
    char buf[TitleLastPosition + 1];
    const std::size_t len = caseTitle(buf, sizeof buf);
    return std::string(buf, len);
}
