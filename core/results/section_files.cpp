/*
 * Locates each interpolation point in the top cells of the grid, then hands the points with their
 * cells and weights to writeSectionProducts.
 */
#include "core/results/section_files.h"

#include "core/model/run_state.h"
#include "core/results/interres_file.h"
#include "core/results/interres_sections.h"
#include "core/results/point_cells.h"

#include <algorithm>

int InterpolCell[MaxInterpolPoints];

void writeSectionFiles(int) {
    // The products number their names by P 10 / P 15 themselves.
    static SectionPoint points[MaxInterpolPoints];
    static TopCells tops;  // kept between calls: its lists keep their room
    tops.gather();
    // A negative count, such as the -1 on which accumulateProfiles calls readInterpol, skips the
    // loop.
    const int n = std::min(NoInterpolPoints.load(), MaxInterpolPoints);
    for (int k = 0; k < n; ++k) {
        SectionPoint& p = points[k];
        PointCells cells{};
        p.x = InterpolX[k];
        p.y = InterpolY[k];
        p.breakAfter = InterpolBreak[k];
        p.found = findPointCells(tops, p.x, p.y, cells);
        for (int m = 0; m < 4; ++m) {
            // The static array still holds the previous call's points, so one not found must be
            // zeroed here.
            p.cell[m] = p.found ? cells.cell[m] : 0;
            p.weight[m] = p.found ? cells.weight[m] : 0.0;
        }
        InterpolCell[k] = p.cell[0];
    }
    writeSectionProducts(points, n);
}
