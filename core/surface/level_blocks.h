// Small shared pieces of the surface routines: which blocks they move, the
// bounds tests of plan indexes, cell and face numbers, and the column walks.
#pragma once

#include <algorithm>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/cell_walks.h"

// A pressure excess of p Pa stands for a level rise of this many metres per Pa.
constexpr double LevelPerPascal = 1.01937e-4;

// The last block record a level loop may visit.
inline int lastBlockRecord() { return std::min(NoBlocks, MaxBlocks); }

// Blocks whose levels the surface methods move: not derived, G 26 flag 1
// (blocks beyond the G 26 table never take part).
inline bool isLevelBlock(int b) {
    return b >= 1 && b <= MaxG26Blocks && BlockTable[b].derived == 0 && G26Flag[b] == 1;
}

// A level block whose ranges leave room for the columns around its grid
// points, for loops that do not test every index.
inline bool isLevelBlockInGrid(int b) { return isLevelBlock(b) && checkBlockBounds(BlockTable[b]) == 0; }

// Calls f(face, cell) for every face of discharge group g (1..9) whose cell
// is the lowest cell of its column, in the order of the group's face list.
template <typename F>
void forGroupBottomFaces(int g, F&& f) {
    if (g < 1 || g >= NoDischargeGroups || !DischargeGroups) return;
    const DischargeGroup& grp = DischargeGroups[g];
    const int faces = std::min(grp.surfno, MaxGroupFaces);
    for (int k = 0; k < faces; ++k) {
        const int c = faceCell(grp.surflist[k]);
        if (c && !isCell(Ccellb[c])) f(grp.surflist[k], c);
    }
}

// Calls f(i, j, c0) for every wet column of the level blocks, i from
// istart-1 to iend and j from jstart-1 to jend, c0 its lowest cell.
template <typename F>
void forWetLevelColumns(F&& f) {
    for (int b = 1; b <= lastBlockRecord(); ++b) {
        if (!isLevelBlockInGrid(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                const int c0 = columnBottom(i, j);
                if (c0) f(i, j, c0);
            }
    }
}
