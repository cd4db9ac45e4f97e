// The plan-to-screen mapping of the contour views, in whole pixels.
#pragma once

#include "core/model/grid.h"
#include "core/model/records.h"

#include <cmath>

// Each product truncated before the offsets are applied.
struct PlanMapping {
    double xmin, ymin, s;
    int offsetX, offsetY, H;
    double X(double x) const { return offsetX + std::trunc((x - xmin) * s); }
    double Y(double y) const { return H - offsetY - std::trunc((y - ymin) * s); }
};

// Record b is a block of the table whose column range fits the plan arrays.
inline bool planRecordFits(int b) {
    return b >= 1 && b <= NoBlocks && b <= MaxBlocks && checkBlockBounds(BlockTable[b]) == 0;
}
