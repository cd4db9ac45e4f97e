// The plan box of the grid points of the blocks, with a margin of one grid
// cell, for telling input points that lie off the grid.
#include "core/grid/plan_extent.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"

#include <algorithm>
#include <cmath>

PlanBox gridPlanBox(bool (*take)(const BlockRecord&)) {
    PlanBox box;
    // The default box has x1 below x0, so a caller sees it as empty.
    if (!Xgrid || !Ygrid) return box;
    double side = 0;
    bool first = true;
    const int lastBlock = std::min(NoBlocks, MaxBlocks);
    for (int n = 1; n <= lastBlock; ++n) {
        const BlockRecord& b = BlockTable[n];
        if (take && !take(b)) continue;
        // Column i lies between grid lines i - 1 and i, so the points start one line before
        // istart; the clamps keep the indices within 0 .. ni + 1.
        const int i0 = std::max(b.istart - 1, 0), i1 = std::min(b.iend, ni + 1);
        const int j0 = std::max(b.jstart - 1, 0), j1 = std::min(b.jend, nj + 1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const double x = Xgrid[i][j], y = Ygrid[i][j];
                if (!std::isfinite(x) || !std::isfinite(y)) continue;
                if (first) {
                    // The first point replaces the default box, whose 0 and -1 would otherwise
                    // pull the result towards the origin.
                    box = {x, x, y, y};
                    first = false;
                }
                box.x0 = std::min(box.x0, x);
                box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y);
                box.y1 = std::max(box.y1, y);
                // Looking back only to the previous point in i and in j measures a side once per
                // block; points 3 and 4 apart in x and y give 5.
                if (i > i0 && std::isfinite(Xgrid[i - 1][j]) && std::isfinite(Ygrid[i - 1][j]))
                    side = std::max(side, std::hypot(x - Xgrid[i - 1][j], y - Ygrid[i - 1][j]));
                if (j > j0 && std::isfinite(Xgrid[i][j - 1]) && std::isfinite(Ygrid[i][j - 1]))
                    side = std::max(side, std::hypot(x - Xgrid[i][j - 1], y - Ygrid[i][j - 1]));
            }
    }
    if (first) return PlanBox{};
    // One margin serves both directions: x from 0 to 100 with a longest side of 5 becomes -5 to
    // 105.
    box.x0 -= side;
    box.x1 += side;
    box.y0 -= side;
    box.y1 += side;
    return box;
}
