// The adaptive vertical grid for wetting and drying (F 64 8, 11, 13, 38 and
// above 99): level counts from the depth relative to MaxDepth, corrected
// along the shore line, ponds taken away, regions switched off; corner levels
// by the bed-layer rule with the reference levels of the fifth F 159 integer,
// dry sides cut by the second.
#include "core/grid/depth_count_levels.h"
#include "core/grid/pond_removal.h"

#include "core/grid/column_building.h"
#include "core/grid/level_corrections.h"
#include "core/grid/level_counts.h"
#include "core/grid/vertical_grids.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// F 238 1 or 2: the second value becomes the surface or the bed of every
// grid point of a nested block.
void nestedBlockLevels(const BlockRecord& b) {
    if (b.nested <= 0) return;
    const int which = Fint(238, 1);
    if (which != 1 && which != 2) return;
    const int k = which == 1 ? nk : 1;
    for (int j = b.jstart - 1; j <= b.jend; ++j)
        for (int i = b.istart - 1; i <= b.iend; ++i) zval[i][j][k] = Freal(238, 2);
}

// The G 13 regions and the columns marked in g13ij get no cells.
void blockedRegions(const BlockRecord& b) {
    for (int r = 1; r <= std::min(G13Count, MaxG13); ++r) {
        const G13Record& g = G13List[r];
        for (int j = std::max(g.jfirst, b.jstart); j <= std::min(g.jlast, b.jend); ++j)
            for (int i = std::max(g.ifirst, b.istart); i <= std::min(g.ilast, b.iend); ++i) activeij[i][j] = 0;
    }
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i)
            if (g13ij[i][j] == 1) activeij[i][j] = 0;
}

// F 371 above 50: a column of block 1 whose lowest water level is known keeps
// at least one cell.
void keepKnownColumns(const BlockRecord& b) {
    if (!(Fint(371, 1) > 50 && NoBedCells > 0) || !Bminwaterlevel) return;
    std::size_t e[4] = {0, 0, 0, 0};
    const long extent = unstructuredArrayExtents("Bminwaterlevel", e) > 0 ? static_cast<long>(e[0]) : 0;
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            const int v = pointbed[i][j];
            if (v >= 1 && v <= NoBedCells && v < extent && Bminwaterlevel[v] > -10)
                activeij[i][j] = std::max(activeij[i][j], 1);
        }
}

// Top-aligned numbering, i rising inside j; j falling with F 165.
void numberColumns(const BlockRecord& b) {
    int last = NoCells;
    const bool falling = Fint(165) != 0;
    for (int r = 0; r <= b.jend - b.jstart; ++r) {
        const int j = falling ? b.jend - r : b.jstart + r;
        for (int i = b.istart; i <= b.iend; ++i) last = numberTopAligned(i, j, last);
    }
}

// Reference 3: the higher end of a grid line steeper than 0.37 is marked 1.
void steepPointMarks(const BlockRecord& b) {
    auto line = [](int ai, int aj, int bi, int bj) {
        const double dx = Xgrid[bi][bj] - Xgrid[ai][aj], dy = Ygrid[bi][bj] - Ygrid[ai][aj];
        const double s = (zval[bi][bj][1] - zval[ai][aj][1]) / std::sqrt(dx * dx + dy * dy + 1e-20);
        if (s > 0.37)
            cornermarkij[bi][bj] = 1;
        else if (s < -0.37)
            cornermarkij[ai][aj] = 1;
    };
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            line(i - 1, j, i, j);
            line(i, j - 1, i, j);
        }
}

// Reference 4: each column's mark is the largest layer count of its corners
// above the plane through its lowest corner.
void bedPlaneMarks(const BlockRecord& b) {
    int layers[5];
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i)
            if (zval[i][j][0] > 0) cornermarkij[i][j] = bedPlaneLayers(i, j, layers);
}

}  // namespace

int generateAdaptiveLevels() {
    LayerRules rules;
    rules.level = LevelRule::BedLayer;
    rules.side = SideRule::BottomFollowing;
    rules.reference = Fint(159, 5);
    if (rules.reference >= 9) {
        // No level rule of its own: the plain bed and surface.
        logPrintf("Warning: 5th integer of F 159 is %d; level rule 0 is used\n", rules.reference);
        rules.reference = 0;
    }
    switch (Fint(159, 2)) {
    case 9: rules.drySideCut = true, rules.drySideDepth = Freal(94, 1); break;
    case 13: rules.drySideCut = true, rules.drySideDepth = Freal(94, 2); break;
    case 10: rules.drySideCut = true, rules.drySideDepth = 0; break;
    default: break;
    }

    for (int n = 1; n <= NoBlocks; ++n) {
        BlockRecord& b = BlockTable[n];
        if (!generatedBlock(b)) continue;
        b.cellstart = NoCells + 1;
        b.surfstart = NoSurfaces + 1;
        b.pointstart = NoPoints + 1;
        if (Freal(387) < 0) Freal(387) = Freal(94, 1);
        rules.thickness = Freal(387);
        rules.markedDepth = Freal(94, 2);

        nestedBlockLevels(b);
        const double scale = (b.nested > 0 ? 1.0 : Freal(192)) / (MaxDepth + 1e-10);
        countVerticalCells(b.istart, b.iend, b.jstart, b.jend, scale);
        // Pond removal and its side flags concern block 1 only; in the passes
        // of later blocks they would change columns already built.
        const bool first = n == 1;
        if (first && Fint(394) > 1000) markMultiCellSides();
        adjustLevelCounts(b.istart, b.iend, b.jstart, b.jend);
        columnCellCounts(b.istart, b.iend, b.jstart, b.jend);
        if (first && Fint(394) > 0) removePonds();
        correctColumnCells(b.istart, b.iend, b.jstart, b.jend);
        blockedRegions(b);
        if (first) keepKnownColumns(b);
        numberColumns(b);
        if (rules.reference == 3) steepPointMarks(b);
        if (rules.reference == 4) bedPlaneMarks(b);

        if (!buildLayeredColumns(b, rules)) return capacityOverflow();
        b.cellend = NoCells;
        b.surfend = NoSurfaces;
        b.pointend = NoPoints;
        b.active = 1;
    }
    return 0;
}
