// The lines of a grid point file (koosurf, koordina, bedrough) that gave each
// grid point or column, for a point given twice and for lines the file gives
// outside the grid.
//
// A point given twice with other values was read silently, the later line
// winning (a 1 m hump in the bed from a line pasted twice): the file is
// refused naming both lines. Given twice alike it is the same point (the
// grid line two blocks share, written by each), and reads as before.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class GridPointLines {
public:
    // Points (or columns) i = 0..imax, j = 0..jmax.
    GridPointLines(int imax, int jmax);
    // The point (i, j) of the line at linePos: when an earlier line gave it,
    // `same` says whether the values agree; otherwise the file is refused
    // with both lines and the code ("grid point (3,2)", "column (3,2)").
    void note(std::FILE* f, const char* fileName, long linePos, int i, int j, bool same, int refusalCode,
              const char* what);
    // Whether an earlier line gave (i, j).
    bool given(int i, int j) const;

private:
    std::size_t index(int i, int j) const;
    int imax_, jmax_;
    std::vector<long> lineOf_;  // position of the line that gave each point, -1 when none did
};

// Lines passed over because they lie outside the grid, said once after the
// reading with their count and the first line.
struct OutsideLines {
    long count = 0;
    long firstLine = 0;
    std::string firstText;
    void note(std::FILE* f, long linePos);
    // "Warning: bedrough: 2 lines give columns outside the grid (...) and are
    // not read; the first is line 7: B 200 3 0.05"
    void say(const char* fileName, const char* what) const;
};
