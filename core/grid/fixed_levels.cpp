#include "core/grid/fixed_levels.h"

#include "core/grid/column_building.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

bool stairStep() { return Fint(64) == 0 || Fint(64) == 30; }

// F 64 0 / 30: the levels of one grid point down to the first G 3 level at
// its bed (1e-8), the bed moved down to that level. A bed below every G 3
// level is put on the lowest one (counted in `belowLowest`). Returns the
// number of levels.
int stairLevels(double* z, int& belowLowest) {
    const double bed = z[1];
    int count = 0, stop = 0;
    for (int k = nk; k >= 1; --k) {
        z[k] = G3Level[k];
        ++count;
        if (G3Level[k] < bed + 1e-8) {
            stop = k;
            break;
        }
    }
    if (stop == 0) {
        ++belowLowest;
        stop = 1;
    }
    for (int k = stop; k >= 1; --k) z[k] = z[stop];
    return count;
}

// A G 3 level closer above the bed than this share of the layer over it is
// laid on the bed with the levels below it. Kept, it made the lowest cell a
// sliver as thin as the bed's distance below the level: a bed that eroded
// from a level (a flat bed on one to begin with) got lowest cells a fraction
// of a millimetre high, whose faces carried next to none of the bed load held
// in them, and grid points locked onto the level while their neighbours
// moved. With it the lowest cell lies between a quarter and one and a
// quarter layers high.
constexpr double LeastBottomLayer = 0.25;

// F 64 1 / 31: the G 3 levels above the bed stay (those within 1e-6 or within
// LeastBottomLayer of the layer above them do not), the others lie on the
// bed; level 1 keeps the bed. Returns the number of levels.
int bedLevels(double* z) {
    const double bed = z[1];
    int count = 0, stop = 0;
    for (int k = nk; k >= 2; --k) {
        z[k] = G3Level[k];
        ++count;
        const double least = k < nk ? LeastBottomLayer * (G3Level[k + 1] - G3Level[k]) : 0.0;
        if (G3Level[k] < bed + std::max(1e-6, least)) {
            stop = k;
            break;
        }
    }
    if (stop == 0) {
        // Every G 3 level from 2 up lies above the bed: the bed itself is the
        // lowest level, so the lowest cell reaches down to it.
        ++count;
        return count;
    }
    for (int k = stop; k >= 2; --k) z[k] = bed;
    return count;
}

// Layers of a block that has no levels of its own (`interpolate` not 1):
// `levels` layers of equal height below `waterlevel`, at most nk - 1.
int uniformLayers(const BlockRecord& b) { return std::clamp(b.levels, 0, nk - 1); }

void uniformLevels(const BlockRecord& b, double* z) {
    const int layers = uniformLayers(b);
    const double bottom = b.waterlevel - b.height;
    for (int k = 1; k < nk - layers; ++k) z[k] = bottom;
    if (layers == 0) {
        z[nk] = b.waterlevel;
        return;
    }
    for (int k = nk - layers; k <= nk; ++k) z[k] = b.waterlevel - (nk - k) * b.height / layers;
}

// Plan area of column (i, j): half the cross product of its diagonals.
double planArea(int i, int j) {
    return ((Xgrid[i][j] - Xgrid[i - 1][j - 1]) * (Ygrid[i - 1][j] - Ygrid[i][j - 1]) -
            (Ygrid[i][j] - Ygrid[i - 1][j - 1]) * (Xgrid[i - 1][j] - Xgrid[i][j - 1])) /
           2.0;
}

void pointLevels(const BlockRecord& b, bool stair, int& belowLowest) {
    for (int j = b.jstart - 1; j <= b.jend; ++j)
        for (int i = b.istart - 1; i <= b.iend; ++i) {
            double* z = zval[i][j];
            if (b.interpolate != 1) {
                uniformLevels(b, z);
                nolevelsij[i][j] = uniformLayers(b) + 1;
            } else {
                nolevelsij[i][j] = stair ? stairLevels(z, belowLowest) : bedLevels(z);
            }
        }
}

void columnCounts(const BlockRecord& b, bool stair) {
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            int n = columnCount(i, j);
            if (stair) {
                if (g13ij[i][j] == 1) n = 0;
            } else {
                n -= steepnessReduction(i, j, std::sqrt(std::fabs(planArea(i, j))));
            }
            activeij[i][j] = std::max(n, 0);
        }
}

// F 64 0 / 30: each layer of a column is made level at the lowest of its four
// corners; corner points are shared, so this holds for the neighbours too.
void horizontalLayers(const BlockRecord& b) {
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            double* z[4] = {zval[i - 1][j - 1], zval[i][j - 1], zval[i][j], zval[i - 1][j]};
            for (int k = nk; k >= nk - activeij[i][j] && k >= 1; --k) {
                const double low = std::min({z[0][k], z[1][k], z[2][k], z[3][k]});
                for (double* p : z) p[k] = low;
            }
        }
}

int numberCells(const BlockRecord& b, bool stair, int last) {
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            std::fill(MGcell[i][j] + 1, MGcell[i][j] + nk + 1, 0);
            if (b.interpolate != 1) activeij[i][j] = uniformLayers(b);
            if (stair && g13ij[i][j] == 1) activeij[i][j] = 0;
            last = numberTopAligned(i, j, last);
        }
    return last;
}

// Builds the numbered cells; false when the capacities were reached.
bool buildCells(const BlockRecord& b, bool stair) {
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            const int lowest = nk - activeij[i][j] + 1;
            for (int k = lowest; k <= nk; ++k) {
                const int c = MGcell[i][j][k];
                stageColumnCell(i, j, k - 1, k);
                sameLevelNeighbours(b, i, j, k, NewCell.cell);
                stageSharedFaces(b, i, j, k == lowest);
                buildCell(b, c, i, j, k, stair);
                NoCells = c;
                if (capacityReached()) return false;
            }
        }
    return true;
}

}  // namespace

int generateFixedLevels() {
    const bool stair = stairStep();
    int belowLowest = 0;
    auto warnBelowLowest = [&] {
        if (belowLowest > 0)
            logPrintf("Warning: bed below the lowest G 3 level at %d grid points; bed set to that level\n",
                      belowLowest);
    };
    for (int n = 1; n <= NoBlocks; ++n) {
        BlockRecord& b = BlockTable[n];
        if (!generatedBlock(b)) continue;
        b.cellstart = NoCells + 1;
        b.surfstart = NoSurfaces + 1;
        b.pointstart = NoPoints + 1;

        pointLevels(b, stair, belowLowest);
        if (b.interpolate == 1) {
            columnCounts(b, stair);
            if (stair) horizontalLayers(b);
        }
        numberCells(b, stair, NoCells);
        if (!buildCells(b, stair)) {
            warnBelowLowest();
            return capacityOverflow();
        }
        b.cellend = NoCells;
        b.surfend = NoSurfaces;
        b.pointend = NoPoints;
        b.active = 1;
    }
    warnBelowLowest();
    return 0;
}
