// The finishing steps of a surface update, the water volume of the active
// blocks and the pressure reset after an update.
#include <algorithm>
#include <cmath>

#include "core/grid/bed_cells.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/column_hydraulics.h"
#include "core/surface/grid_rebuild.h"
#include "core/surface/level_blocks.h"
#include "core/surface/reference_level.h"
#include "core/surface/surface_finish.h"
#include "core/surface/surface_log.h"
#include "core/surface/surface_pressure.h"

namespace {

// Gives 0 for a dry column, because columnBottom is then 0 and topOf returns 0 for a number that
// is not a cell.
int topCell(int i, int j) { return topOf(columnBottom(i, j)); }

// The cells of the column of top cell t, from the top down.
template <class Fn>
void forColumn(int t, Fn fn) {
    // The count n limits the walk to NoCells steps, so a faulty chain of Ccellb links cannot loop
    // forever.
    for (int c = t, n = 0; isCell(c) && n < NoCells; c = Ccellb[c], ++n) fn(c);
}

void clearF143Statistics() {
    ItersSinceSurfaceUpdate = 0;
    for (int h = 1; h <= lastBlockRecord(); ++h) {
        if (!isLevelBlock(h)) continue;
        const BlockRecord& r = BlockTable[h];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                if (!inPlan(i, j)) continue;
                if (f143level) f143level[i][j] = 0;
                if (f143value) f143value[i][j] = 0;
                if (f143mark) f143mark[i][j] = 0;
                if (f143count) f143count[i][j] = 0;
                if (f143flag) f143flag[i][j] = 0;
            }
    }
}

// F 128 2 on one side of column b: the faces of its cells on that side,
// the bed levels at the side's two grid points, the far column's top cell.
void raiseSupercriticalSide(int b, int far, const int* sideFace, double bedA, double bedB) {
    // Sums depth, area and flux over the column's faces on this side; without valid faces all
    // three stay 0 and the Froude test below returns.
    double h = 0, area = 0, q = 0;
    forColumn(b, [&](int c) {
        const int f = sideFace[c];
        if (f < 1 || f > NoSurfaces) return;
        h += Fdepth[f];
        area += Fareas[f];
        q += Fflux[f];
    });
    const double c0 = std::sqrt(9.81 * h + 1e-20);
    const double u = 0.001 * q / (area + 1e-20);
    // Written as a negated comparison so that a NaN also leaves the pressures alone.
    if (!(std::fabs(u) / c0 > 1)) return;
    // The energy height of critical flow at speed u: depth u²/g plus velocity head u²/2g. For u =
    // 3 m/s this is 1.5 * 9 / 9.81 = 1.38 m.
    const double head = 1.5 * u * u / 9.81;
    // Positive flux leaves b through this side, so the column raised is the one upstream of the
    // face.
    const int t = u > 0 ? b : far;
    const double speed2 = Cxvel[t] * Cxvel[t] + Cyvel[t] * Cyvel[t];
    // The top cell's own velocity head comes off the energy level, which leaves a water level; its
    // height over GlobZRef becomes a pressure at 9810 Pa per metre.
    const double p = (0.5 * (bedA + bedB) + head - speed2 / 19.62 - GlobZRef) * 9810.0 + GlobPresRef;
    // Pressures are only raised, so a column reached from several sides keeps the largest value
    // whatever the loop order.
    forColumn(t, [&](int c) { Cpres[c] = std::max(Cpres[c], p); });
}

}  // namespace

double waterVolume() {
    if (!zval || !pointbed || !Barea) return 0.0;
    double volume = 0;
    for (int h = 1; h <= lastBlockRecord(); ++h) {
        if (!isLevelBlock(h)) continue;
        const BlockRecord& r = BlockTable[h];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                if (!columnBottom(i, j) || !inPlan(i - 1, j - 1)) continue;
                const int b = pointbed[i][j];
                if (b < 1 || b > NoBedCells) continue;
                double depths = 0;
                // A corner whose surface lies below its bed counts as zero, yet the divisor stays
                // 4: depths 2, 2, 1 and -0.5 m give 0.25 * 5 = 1.25 m over the bed cell.
                for (const auto& q : {std::pair<int, int>{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}}) {
                    const double d = zval[q.first][q.second][nk] - zval[q.first][q.second][1];
                    if (d > 0) depths += d;
                }
                volume += 0.25 * depths * Barea[b];
            }
    }
    return volume;
}

void resetSurfacePressure() {
    if (!Cpres) return;
    const int option = Fint(128);
    if (option == -1) {
        for (int c = 0; c <= NoCells; ++c) Cpres[c] = 0.0;
        return;
    }
    if ((option != 2 && option != 3) || !zval) return;
    for (int h = 1; h <= lastBlockRecord(); ++h) {
        if (!isLevelBlock(h)) continue;
        const BlockRecord& r = BlockTable[h];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int b = topCell(i, j);
                if (b == 0) continue;
                if (option == 3) {
                    // Ckdist is half the cell height, so the sum is the top of the column; a top 2
                    // m above GlobZRef gives 19620 Pa in all its cells.
                    const double p = 9810.0 * (Czcenter[b] + Ckdist[b] - GlobZRef);
                    forColumn(b, [&](int c) { Cpres[c] = p; });
                    continue;
                }
                if (!inPlan(i - 1, j - 1)) continue;
                // Testing just the i+1 and j+1 sides handles a side between two columns of the
                // block once, from the column with the lower index.
                if (const int d = topCell(i + 1, j))
                    raiseSupercriticalSide(b, d, Csurfe, zval[i][j][1], zval[i][j - 1][1]);
                if (const int c = topCell(i, j + 1))
                    raiseSupercriticalSide(b, c, Csurfn, zval[i][j][1], zval[i - 1][j][1]);
            }
    }
}

void clampBlockOneLevels() {
    if (!zval || NoBlocks < 1) return;
    const double low = Freal(381, 1), high = Freal(381, 2);
    const BlockRecord& r = BlockTable[1];
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            if (!inPlan(i, j)) continue;
            double& z = zval[i][j][nk];
            if (z < low) z = low;
            // If the limits are given in reverse order, the lower one wins: with low 3 and high 2,
            // a level of 1 becomes 3 and stays 3.
            if (z > high) z = std::max(low, high);
        }
}

void finishSurfaceUpdate() {
    if (!zval) return;
    // 1-8: the levels.
    if (ReferenceGroup > 0 && Bkooi && Bkooj && Cbedcell) setOutflowLevels();
    if (Fint(187) != 0) extendEdgeLevels(GlobZRef);
    if (Fint(238, 1) == 3 || Fint(238, 1) == 5) nestedBlockLevels();
    if (F381Flag) clampBlockOneLevels();
    if (Fint(425) > 0) smoothDryEdges();
    if (Fint(154, 1) > 0) smoothSurfaceLevels();
    if (Fint(371, 1) > 0 && Fint(351, 1) != 2) raiseToSectionLevels();
    if (Fint(379, 1) > 0) limitDryLevels();

    // 9: the grid under the new surface, unless the grid is kept (a transient
    // sediment run owns it).
    if (Fint(37) == 0 || Fint(166) == 1 || Fint(308) > 0) rebuildGridUnderSurface();

    // 10-13: per-update state.
    if (Fint(271) > 0 && Csurfacework)
        for (int b = 1; b <= NoBedCells; ++b) Csurfacework[b] = 0.0;
    // waterVolume integrates zval, so it has to run once the levels are final.
    if (Fint(287, 1) > 0) StorageChange -= waterVolume();
    // Set here as well, because the rebuild that also sets it may have been skipped.
    SurfaceUpdated = 1;
    // Needs the rebuilt grid, since options 2 and 3 read the new column tops and cell geometry.
    if (Fint(128) != 0) resetSurfacePressure();
    if (Fint(143) > 0) clearF143Statistics();

    // 14: the last column of the surface time log row the update started.
    if (surfaceLogRowOpen()) finishSurfaceLogRow(meanWaterDepth());
}
