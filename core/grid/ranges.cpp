/*
 * Sets the global first and last numbers of cells, faces and bed cells from the block table, and
 * computes the plan areas of the columns. The flow range and the sediment range are written to the
 * same cell and face variables, so whichever was set last holds. A range is one unbroken span, and
 * blocks outside the chosen group can lie inside it; the sediment range therefore also sets the
 * active flag of blocks to tell them apart.
 */
#include "core/grid/ranges.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <cmath>

namespace {
// G 25 names blocks 1 .. its count; only those that exist take part.
int groupedBlocks() { return std::min(Gint(25), std::min(NoBlocks, MaxBlocks)); }
// Limited to 0 .. MaxBlocks so that it can index BlockTable; callers test for 0 before reading the
// last block.
int lastBlock() { return std::clamp(NoBlocks, 0, MaxBlocks); }
}  // namespace

void setActiveRange() {
    if (Fint(152) != 0) return;
    const int count = Gint(25);
    const int L = lastBlock();
    const int slide = L > 0 ? BlockTable[L].slide : 0;
    if (count != 0 || (Fint(37) != 0 && slide != 0)) {
        if (slide < 1) {
            if (count > 0) {
                // The range starts inside out, so the first block with a positive group sets both
                // ends through min and max. Blocks with cells 1..100 and 201..300 in groups give
                // 1..300, including an ungrouped block between them.
                CellFirst = NoCells;
                CellLast = 1;
                FaceFirst = NoSurfaces;
                FaceLast = 1;
                for (int b = 1; b <= groupedBlocks(); ++b) {
                    if (BlockGroup[b] <= 0) continue;
                    const BlockRecord& r = BlockTable[b];
                    CellFirst = std::min(CellFirst, r.cellstart);
                    CellLast = std::max(CellLast, r.cellend);
                    FaceFirst = std::min(FaceFirst, r.surfstart);
                    FaceLast = std::max(FaceLast, r.surfend);
                }
            }
        } else {
            // The slide block at the end stays out of the flow.
            const BlockRecord& before = BlockTable[L - 1];
            CellFirst = 1;
            FaceFirst = 1;
            // Everything up to the end of the block before the slide block takes part, and the G
            // 25 groups are not looked at here.
            CellLast = before.cellend;
            FaceLast = before.surfend;
        }
        return;
    }
    CellFirst = 1;
    FaceFirst = 1;
    CellLast = NoCells;
    FaceLast = NoSurfaces;
}

void setSedimentRange(int g) {
    const int L = lastBlock();
    const int slide = L > 0 ? BlockTable[L].slide : 0;
    if (Gint(25) == 0 && slide >= 0) {
        CellFirst = FaceFirst = BedCellFirst = 1;
        int lastActive = L;
        if (slide == 0) {
            CellLast = NoCells;
            FaceLast = NoSurfaces;
            BedCellLast = NoBedCells;
        } else {
            const BlockRecord& before = BlockTable[L - 1];
            CellLast = before.cellend;
            FaceLast = before.surfend;
            BedCellLast = before.bedend;
            lastActive = L - 1;
        }
        // Derived blocks get the flag 0 although their numbers may lie inside the range.
        for (int b = 1; b <= lastActive; ++b) BlockTable[b].active = BlockTable[b].derived == 0 ? 1 : 0;
        return;
    }

    // The flags of an earlier group are cleared first, so that only blocks of group g end up
    // active.
    for (int b = 1; b <= L; ++b) BlockTable[b].active = 0;
    bool found = false;
    for (int b = 1; b <= groupedBlocks(); ++b) {
        if (BlockGroup[b] != g) continue;
        const BlockRecord& r = BlockTable[b];
        if (!found) {
            CellFirst = r.cellstart;
            FaceFirst = r.surfstart;
            BedCellFirst = r.bedstart;
            found = true;
        }
        // Overwritten at each match, so the last block of the group sets the end; this relies on
        // numbers rising with the block number. Bed cells 1..40 in block 1 and 71..90 in block 3
        // give 1..90.
        CellLast = r.cellend;
        FaceLast = r.surfend;
        BedCellLast = r.bedend;
        BlockTable[b].active = 1;
    }
    if (!found) {
        // An empty group: empty loops, with the 0 marker in the firsts.
        CellFirst = FaceFirst = BedCellFirst = 0;
        CellLast = FaceLast = BedCellLast = -1;
    }
}

void computePlanAreas() {
    if (!areaij || !Xgrid || !Ygrid) return;
    for (int b = 1; b <= lastBlock(); ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.derived != 0) continue;
        // Columns whose grid points lie outside the arrays are left out.
        const int i0 = std::max(r.istart, 1), i1 = std::min(r.iend, ni + 1);
        // The lower limit is 1 because the area reads the points at i - 1 and j - 1.
        const int j0 = std::max(r.jstart, 1), j1 = std::min(r.jend, nj + 1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const double d1x = Xgrid[i][j] - Xgrid[i - 1][j - 1], d1y = Ygrid[i][j] - Ygrid[i - 1][j - 1];
                const double d2x = Xgrid[i - 1][j] - Xgrid[i][j - 1], d2y = Ygrid[i - 1][j] - Ygrid[i][j - 1];
                // The absolute value makes the area independent of the turning sense. A 2 by 3
                // rectangle has diagonals (2, 3) and (-2, 3), a cross product of 12 and an area of
                // 6.
                const double a = 0.5 * std::fabs(d1x * d2y - d1y * d2x);
                areaij[i][j] = a < 1e-20 ? 0.0 : a;
            }
    }
}
