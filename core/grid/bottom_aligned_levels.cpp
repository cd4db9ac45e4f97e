// Bottom-aligned vertical grids (F 64 3, 4 and 33): level counts from the
// water depth, corrected along the shore, and cells counted from the bed up,
// so neighbouring columns are joined by their position above the bed. At a
// corner with fewer levels than the column has cells the extra cells pinch at
// its surface (F 64 4: one layer below it, the top cells joined to each other).
// Every ordinary block is generated this way; `interpolate` is not looked at.
#include "core/grid/column_building.h"
#include "core/grid/depth_count_levels.h"
#include "core/grid/level_corrections.h"
#include "core/grid/vertical_grids.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>

namespace {

inline double depthAt(int i, int j) { return zval[i][j][nk] - zval[i][j][1]; }

void columnCounts(const BlockRecord& b) {
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) activeij[i][j] = columnCount(i, j);
}

// F 231 1: a grid line whose two end points have no more levels than the
// smaller of its two columns has cells gives its deeper end that many levels.
void raiseAlongGridLines(const BlockRecord& b) {
    auto raise = [](int ai, int aj, int bi, int bj, int m) {
        if (nolevelsij[ai][aj] > m || nolevelsij[bi][bj] > m) return;
        int& deeper = depthAt(bi, bj) > depthAt(ai, aj) ? nolevelsij[bi][bj] : nolevelsij[ai][aj];
        deeper = std::max(deeper, m);
    };
    for (int j = b.jstart; j <= b.jend - 1; ++j)
        for (int i = b.istart; i <= b.iend - 1; ++i) {
            raise(i, j - 1, i, j, std::min(activeij[i][j], activeij[i + 1][j]));
            raise(i - 1, j, i, j, std::min(activeij[i][j], activeij[i][j + 1]));
        }
    columnCounts(b);
}

// Cells numbered from the bed: MGcell[i][j][m] for m = 1 .. activeij.
int numberBottomAligned(const BlockRecord& b, int last) {
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            const int n = std::clamp(activeij[i][j], 0, nk - 1);
            activeij[i][j] = n;
            zval[i][j][0] = n > 0 ? last + 1 : 0;
            for (int m = 1; m <= n; ++m) MGcell[i][j][m] = ++last;
        }
    return last;
}

}  // namespace

int generateBottomAlignedLevels() {
    LayerRules rules;
    rules.level = LevelRule::BottomAligned;
    rules.epsilon = 1e-10;
    rules.minimumLayer = Fint(64) == 4;
    rules.side = Fint(64) == 4 ? SideRule::TopCells : SideRule::SamePosition;
    const double dry = Freal(94, 1), shallow = Freal(94, 2), exponent = Freal(87);
    for (int n = 1; n <= NoBlocks; ++n) {
        BlockRecord& b = BlockTable[n];
        if (!generatedBlock(b)) continue;
        b.cellstart = NoCells + 1;
        b.surfstart = NoSurfaces + 1;
        b.pointstart = NoPoints + 1;

        for (int j = b.jstart - 1; j <= b.jend; ++j)
            for (int i = b.istart - 1; i <= b.iend; ++i) {
                std::fill(MGcell[i][j] + 1, MGcell[i][j] + nk + 1, 0);
                nolevelsij[i][j] = depthCountRule(depthAt(i, j), dry, shallow, PassDepth, exponent);
            }
        adjustLevelCounts(b.istart, b.iend, b.jstart, b.jend);
        columnCounts(b);
        if (Fint(231) == 1) raiseAlongGridLines(b);
        correctColumnCells(b.istart, b.iend, b.jstart, b.jend);
        numberBottomAligned(b, NoCells);
        if (!buildLayeredColumns(b, rules)) return capacityOverflow();

        b.cellend = NoCells;
        b.surfend = NoSurfaces;
        b.pointend = NoPoints;
        b.active = 1;
    }
    return 0;
}
