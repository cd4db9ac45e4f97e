/*
 * Turns the depth at each grid point into a number of vertical levels, and the levels at a
 * column's four corners into its number of cells. The limits in F 94 have to be set before points
 * are counted, and points counted before columns, because each step reads what the previous one
 * left in the shared arrays nolevelsij and activeij. The corner trimming reads both arrays and
 * lowers only point counts, so it belongs after them.
 */
#include "core/grid/level_counts.h"

#include "core/grid/level_corrections.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {
// The points i = istart-1 .. iend, j = jstart-1 .. jend lie inside the plan arrays.
bool pointsFitArrays(int istart, int iend, int jstart, int jend) {
    // The lower limit is 1 because the loops start one point before the block, at index 0.
    return istart >= 1 && jstart >= 1 && iend <= ni + 1 && jend <= nj + 1;
}

inline double pointDepth(int i, int j, int top) { return zval[i][j][top] - zval[i][j][1]; }
}  // namespace

// Depths below the dry limit give 1 level and those below the shallow limit 2; deeper points get 2
// plus a truncated power of the scaled depth. With nk = 11, exponent 0.5 and d * scale = 0.25,
// extra is 0.5 * 9 = 4.5 and the point gets 6 levels.
void countVerticalCells(int istart, int iend, int jstart, int jend, double scale) {
    assert(levelCorrectionBoundsHold(istart, iend, jstart, jend));
    if (!pointsFitArrays(istart, iend, jstart, jend) || !nolevelsij || !zval) return;
    const int top = nk;
    const double dry = Freal(94, 1), shallow = Freal(94, 2);
    const double exponent = Freal(87);
    const double layers = top - 2;
    for (int j = jstart - 1; j <= jend; ++j) {
        for (int i = istart - 1; i <= iend; ++i) {
            if (MGcell) {
                int* cell = MGcell[i][j];
                for (int k = 1; k <= top; ++k) cell[k] = 0;
            }
            const double d = pointDepth(i, j, top);
            if (d < dry) {
                nolevelsij[i][j] = 1;
            } else if (d < shallow) {
                nolevelsij[i][j] = 2;
            } else {
                double extra = std::pow(d * scale, exponent) * layers;
                // A negative or invalid scale must not turn into an undefined cast.
                if (!(extra >= 0)) extra = 0;
                // Caps the count at nk levels when d * scale exceeds 1.
                if (extra > layers) extra = layers;
                nolevelsij[i][j] = 2 + static_cast<int>(extra);
            }
        }
    }
}

void columnCellCounts(int istart, int iend, int jstart, int jend) {
    assert(levelCorrectionBoundsHold(istart, iend, jstart, jend));
    if (!pointsFitArrays(istart, iend, jstart, jend) || !nolevelsij || !activeij || !zval) return;
    const int top = nk;
    const bool shallowTest = Fint(64) == 13;
    const double minMean = Freal(162);
    for (int j = jstart; j <= jend; ++j) {
        for (int i = istart; i <= iend; ++i) {
            // The deepest corner decides, so one wet corner is enough to give the column cells:
            // corner counts 1, 1, 2 and 5 give 4 cells.
            const int deepest = std::max(std::max(nolevelsij[i - 1][j - 1], nolevelsij[i][j - 1]),
                                         std::max(nolevelsij[i][j], nolevelsij[i - 1][j]));
            // Points not yet counted hold 0; a column never gets a negative count.
            int cells = std::max(deepest - 1, 0);
            // Only columns with a zero in markij are tested; the others keep their cells however
            // shallow they are.
            if (shallowTest && markij && markij[i][j] == 0) {
                const double sum = pointDepth(i - 1, j - 1, top) + pointDepth(i, j - 1, top) +
                                   pointDepth(i, j, top) + pointDepth(i - 1, j, top);
                if (0.25 * sum < minMean) cells = 0;
            }
            // Comes last so that an outblocked column ends with no cells whatever its depth.
            if (g13ij && g13ij[i][j] == 1) cells = 0;
            activeij[i][j] = cells;
        }
    }
}

// A negative first F 94 value requests the computation. A largest cell area of 400 gives a shallow
// limit of 2 and a dry limit of 0.1. The result is not negative, so a repeated call changes
// nothing.
void setDryDepths() {
    if (Freal(94, 1) >= 0 || !areaij) return;
    double largest = 0;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const BlockRecord& block = BlockTable[b];
        if (block.derived != 0 || checkBlockBounds(block) != 0) continue;
        for (int i = block.istart; i <= block.iend; ++i)
            for (int j = block.jstart; j <= block.jend; ++j) largest = std::max(largest, areaij[i][j]);
    }
    Freal(94, 2) = 0.1 * std::sqrt(largest);
    Freal(94, 1) = 0.05 * Freal(94, 2);
    if (Fletter(1) == 'D') logPrintf("Computed F 94 parameters to %lf %lf\n", Freal(94, 1), Freal(94, 2));
}

void trimCornerLevels() {
    if (!nolevelsij || !activeij) return;
    int** n = nolevelsij;
    int** a = activeij;
    int** regular = unstruct2A;
    // Lowers point (pi, pj) to point (qi, qj).
    auto lower = [&](int pi, int pj, int qi, int qj) {
        n[pi][pj] = std::min(n[pi][pj], n[qi][qj]);
        // The second array is lowered from its own values, not from nolevelsij.
        if (regular) regular[pi][pj] = std::min(regular[pi][pj], regular[qi][qj]);
    };
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const BlockRecord& block = BlockTable[b];
        if (block.kind == 1 || checkBlockBounds(block) != 0) continue;
        // Leaves out the block's outer columns, so the neighbours read on each side are still
        // columns of the same block.
        for (int j = block.jstart + 1; j <= block.jend - 1; ++j) {
            for (int i = block.istart + 1; i <= block.iend - 1; ++i) {
                if (a[i][j] <= 0) continue;
                // Corner (i-1, j-1) is an outer corner of the wet area.
                if (a[i - 1][j - 1] == 0 && a[i - 1][j] == 0 && a[i][j - 1] == 0 && n[i][j] <= 2)
                    lower(i - 1, j - 1, i, j);
                // Corner (i-1, j) is an outer corner.
                if (a[i - 1][j + 1] == 0 && a[i][j + 1] == 0 && a[i - 1][j] == 0 && n[i - 1][j] <= 2)
                    lower(i, j - 1, i - 1, j);
            }
        }
    }
}
