/*
 * Keeps the file position of the first line that gave each grid point, so that a later line with
 * other values can be refused with both lines named. GridPointLines::note fills the table that
 * given looks in, and both test the range before index is used. OutsideLines::note counts
 * passed-over lines during the reading, and say reports them afterwards.
 */
#include "core/model/grid_point_lines.h"

#include "core/model/case_number.h"
#include "core/model/log.h"

#include <algorithm>

GridPointLines::GridPointLines(int imax, int jmax)
    : imax_(std::max(imax, 0)), jmax_(std::max(jmax, 0)),
      lineOf_(static_cast<std::size_t>(imax_ + 1) * static_cast<std::size_t>(jmax_ + 1), -1) {}

std::size_t GridPointLines::index(int i, int j) const {
    // With jmax_ = 4 a row holds 5 entries, so (2,3) lands at 2 * 5 + 3 = 13.
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(jmax_ + 1) + static_cast<std::size_t>(j);
}

bool GridPointLines::given(int i, int j) const {
    return i >= 0 && i <= imax_ && j >= 0 && j <= jmax_ && lineOf_[index(i, j)] >= 0;
}

void GridPointLines::note(std::FILE* f, const char* fileName, long linePos, int i, int j, bool same,
                          int refusalCode, const char* what) {
    if (i < 0 || i > imax_ || j < 0 || j > jmax_) return;
    long& first = lineOf_[index(i, j)];
    if (first < 0) {
        first = linePos;
        return;
    }
    if (same) return;
    const FileLine earlier = fileLineAt(f, first), later = fileLineAt(f, linePos);
    fatalLog(refusalCode,
             "Error in %s, line %ld: %s: %s (%d,%d) is given twice, with other values: also on line %ld: %s\n",
             fileName, later.number, later.text.c_str(), what, i, j, earlier.number, earlier.text.c_str());
}

void OutsideLines::note(std::FILE* f, long linePos) {
    // Only the first line is looked up in the file; later ones just raise the count.
    if (count++ > 0) return;
    const FileLine line = fileLineAt(f, linePos);
    firstLine = line.number;
    firstText = line.text;
}

void OutsideLines::say(const char* fileName, const char* what) const {
    if (count == 0) return;
    logPrintf("Warning: %s: %ld line%s give%s %s and %s not read; the first is line %ld: %s\n", fileName, count,
              count == 1 ? "" : "s", count == 1 ? "s" : "", what, count == 1 ? "is" : "are", firstLine,
              firstText.c_str());
}
