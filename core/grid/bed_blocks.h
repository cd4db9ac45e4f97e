// The block and column walks every bed routine shares.
#pragma once

#include <algorithm>

#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/records.h"

// Blocks whose bed moves: grid blocks (kind 0), not a coarse level, active in
// the sediment computation.
inline bool isBedBlock(int b) {
    if (b < 1 || b > NoBlocks || b > MaxBlocks) return false;
    const BlockRecord& r = BlockTable[b];
    return r.kind == 0 && r.derived == 0 && r.active == 1;
}

// The same without the sediment body block of a slide case.
inline bool isBedBlockNoSlide(int b) { return isBedBlock(b) && BlockTable[b].slide == 0; }

// Calls f(b) for every bed block 1..NoBlocks in order.
template <typename F>
void forEachBedBlock(F&& f) {
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b)
        if (isBedBlock(b)) f(b);
}

template <typename F>
void forEachBedBlockNoSlide(F&& f) {
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b)
        if (isBedBlockNoSlide(b)) f(b);
}

// Calls f(i, j) for the columns of block b, i outer and j inner; columns
// whose corners would leave the plan arrays are skipped.
template <typename F>
void forEachBlockColumn(int b, F&& f) {
    const BlockRecord& r = BlockTable[b];
    for (int i = std::max(r.istart, 1); i <= r.iend && i <= ni; ++i)
        for (int j = std::max(r.jstart, 1); j <= r.jend && j <= nj; ++j) f(i, j);
}

// Mean of a plan field over the four corners (i-1..i, j-1..j) of column
// (i, j); the caller keeps (i, j) inside 1..ni, 1..nj.
inline double cornerMean(double* const* field, int i, int j) {
    return 0.25 * (field[i - 1][j - 1] + field[i][j - 1] + field[i][j] + field[i - 1][j]);
}

// The sediment body block of slides and groundwater: the last block record
// with `slide` 1, 0 when none.
inline int lastSlideBlock() {
    for (int b = std::min(NoBlocks, MaxBlocks); b >= 1; --b)
        if (BlockTable[b].slide == 1) return b;
    return 0;
}

// The layout the slide and groundwater routines rely on: the sediment body
// block is block record 2, after exactly one grid block.
inline bool slideBlockLayoutOk() {
    const BlockRecord& grid = BlockTable[1];
    return lastSlideBlock() == 2 && grid.kind == 0 && grid.derived == 0 && grid.slide == 0;
}

// Top level of the column holding cell c (the top face of its top cell).
inline double columnTopLevel(int c) {
    const int t = topOf(c);
    return Czcenter[t] + Ckdist[t];
}
