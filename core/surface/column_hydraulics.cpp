/*
 * Reduces the vertical columns of grid cells to one value per bed cell, and block 1 to a few
 * summary figures. columnHydraulics walks each column from its bottom cell upwards and fills
 * Bdepth, Bfroude and BcolumnPressure, which the level equations read, so it has to run before
 * they are assembled. The statistics take their levels from zval and give 0 when block 1 cannot be
 * used. Ckdist is half a cell height throughout, which explains the factors of 2.
 */
#include "core/surface/column_hydraulics.h"

#include <algorithm>
#include <cmath>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f3.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_blocks.h"

namespace {

// Block 1 with grid-point ranges inside the structured arrays.
const BlockRecord* blockOne() {
    if (NoBlocks < 1 || !zval) return nullptr;
    const BlockRecord& r = BlockTable[1];
    if (checkBlockBounds(r) != 0) return nullptr;
    return &r;
}

double gridDistance(int i1, int j1, int i2, int j2) {
    const double dx = Xgrid[i1][j1] - Xgrid[i2][j2], dy = Ygrid[i1][j1] - Ygrid[i2][j2];
    return std::sqrt(dx * dx + dy * dy);
}

// |level difference| / plan distance between two grid points (0 when they coincide).
double slopeBetween(int i1, int j1, int i2, int j2) {
    const double l = gridDistance(i1, j1, i2, j2);
    return l > 0 ? std::fabs(zval[i1][j1][nk] - zval[i2][j2][nk]) / l : 0.0;
}

}  // namespace

void columnHydraulics(int first, int last) {
    if (!Bcellb || !Bdepth || !Bfroude || !Bslope) return;
    first = std::max(first, 1);
    last = std::min(last, NoBedCells);
    const int f36 = Fint(36);
    const bool estimate = Fint(351, 1) == 1 && Bsurfaceestimate && (f36 == 7 || f36 == 9);
    const double fs = Freal(351, 2);
    const bool columnPressure = (Fint(233) == 6 || Fint(233) == 7) && BcolumnPressure;
    const int it = Iter.load();

    for (int b = first; b <= last; ++b) {
        // A bed cell without a column gets c0 = 0, so the walk below does not start and the sums
        // stay 0.
        const int c0 = isCell(Bcellb[b]) ? Bcellb[b] : 0;
        double h = 0, su = 0, sv = 0, sp = 0;
        int cells = 0;
        // The count against NoCells ends the walk even if the upward links form a loop.
        for (int c = c0; isCell(c) && cells < NoCells; c = Ccellt[c], ++cells) {
            h += Ckdist[c];
            su += Ckdist[c] * Cxvel[c];
            sv += Ckdist[c] * Cyvel[c];
            sp += Cpres[c];
        }
        // Keeps the divisions finite for a dry column, which then gets velocity 0 and Froude
        // number 0.
        h += 1e-20;
        const double u = su / h, v = sv / h;
        const double s = std::sqrt(u * u + v * v);
        // Half heights of 0.2 and 0.3 give a depth of 1.0.
        Bdepth[b] = 2 * h;
        Bfroude[b] = s / std::sqrt(9.81 * 2 * h);

        const int i = Bkooi[b], j = Bkooj[b];
        const bool inGrid = zval && i >= 1 && i <= ni + 1 && j >= 1 && j <= nj + 1;
        if (inGrid) {
            auto zb = [](int a, int c) { return zval[a][c][1]; };
            Bslope[b] = 0.5 * (zb(i, j) + zb(i - 1, j - 1) - zb(i, j - 1) - zb(i - 1, j)) /
                        std::sqrt(Barea[b] + 1e-20);
        }

        if (estimate) {
            // The depth at which speed s would have Froude number fs: with s = 2 and fs = 1 it is
            // 4 / 9.81 = 0.41.
            const double head = s * s / (fs * fs * 9.81);
            double& est = Bsurfaceestimate[b];
            if (f36 == 9) {
                // Here the estimate is an absolute level, the bottom of the lowest cell plus that
                // depth. After the first iteration only a tenth of the new value enters, which
                // damps swings.
                const double e = head + (Czcenter[c0] - Ckdist[c0]);
                est = it > 1 ? 0.9 * est + 0.1 * e : e;
            } else if (Bfroude[b] < 0.1) {
                // Marks a column too slow for an estimate; the test est >= -9 below recognises the
                // mark.
                est = -10;
            } else if (inGrid) {
                // Largest depth at the four corner grid points of the column.
                double d = -1e300;
                const int ci[4] = {i, i - 1, i - 1, i}, cj[4] = {j, j, j - 1, j - 1};
                for (int k = 0; k < 4; ++k) d = std::max(d, zval[ci[k]][cj[k]][nk] - zval[ci[k]][cj[k]][1]);
                // Unlike the F 36 9 estimate this is a change relative to the present depth, not a
                // level.
                const double e = head - d;
                // After a mark the estimate restarts from e. Averaging with the mark would turn e
                // = 0.5 into -8.95.
                est = it > 1 && est >= -9 ? 0.9 * est + 0.1 * e : e;
            }
        }

        // A dry column has no cells to average: its pressure is 0.
        if (columnPressure) BcolumnPressure[b] = cells > 0 ? sp / cells : 0.0;
    }
}

double braidingCount() {
    const BlockRecord* r = blockOne();
    if (!r) return 0.0;
    const double tl = Freal(368, 2), tu = Freal(368, 3);
    const int n = Fint(368, 6);
    int channels = 0, sections = 0;
    for (int i = std::max(Fint(368, 1), 0); i <= r->iend; ++i) {
        ++sections;
        int run = 0;
        for (int j = r->jstart; j <= r->jend; ++j) {
            const int c = static_cast<int>(zval[i][j][0]);
            const double tau = isCell(c) ? 300 * Ckinen[c] : 0.0;
            // Two thresholds keep a channel together: values between tl and tu neither lengthen
            // nor end a run. With tl = 1, tu = 2 and n = 2, the row 3, 1.5, 3, 0.5 counts as one
            // channel.
            if (tau > tu) {
                ++run;
                // A run that reaches the last column has no low value after it to close it, so it
                // is counted here.
                if (j == r->jend && run >= n) ++channels;
            } else if (tau <= tl) {
                if (run >= n) ++channels;
                run = 0;
            }
        }
    }
    return channels / (sections + 1e-20);
}

double meanWaterDepth() {
    const BlockRecord* r = blockOne();
    if (!r) return 0.0;
    double sum = 0;
    int count = 0;
    for (int i = r->istart - 1; i <= r->iend; ++i)
        for (int j = r->jstart - 1; j <= r->jend; ++j) {
            const double d = zval[i][j][nk] - zval[i][j][1];
            if (d > 0) {
                sum += d;
                ++count;
            }
        }
    return sum / (count + 1e-20);
}

void addInflowSources() {
    if (!DischargeGroups) return;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (d.inflow != 1 || d.surfno < 1) continue;
        const double q = 0.001 * GroupDischarge[g] / (d.area + 1e-30);
        const int faces = std::min(d.surfno, MaxGroupFaces);
        for (int p = 0; p < faces; ++p) {
            const int f = d.surflist[p];
            const int c = lowestOf(faceCell(f));
            if (!c) continue;
            const int bottom = Csurfb[c];
            // Without an east coefficient or a bottom face the share is not
            // defined; such a column gets none rather than an infinite source.
            if (!isFace(bottom) || Faz[bottom] == 0 || Cae[c] == 0) continue;
            // The factor depends only on the ratio of the side coefficients: with all of them
            // equal it is (1 + 1 + 2) / 1 - 1 = 3.
            Csource[c] += Fareas[f] * q / Faz[bottom] * ((Can[c] + Cas[c] + 2 * Cae[c]) / Cae[c] - 1);
        }
    }
}

// The walk goes downwards, so c must be the top cell to cover the whole column. Each cell counts
// equally, whatever its height.
double columnMeanPressure(int c) {
    double p = 0;
    int n = 0;
    for (int k = c; isCell(k) && n < NoCells; k = Ccellb[k], ++n) p += Cpres[k];
    return n > 0 ? p / n : 0.0;
}

double meanColumnPressures(int c1, int c2, int c3, int c4) {
    double sum = 0;
    for (int c : {c1, c2, c3, c4})
        if (isCell(c)) sum += columnMeanPressure(c);
    return sum;
}

double horizontalDistance(int c1, int c2) {
    const double dx = Cxcenter[c1] - Cxcenter[c2], dy = Cycenter[c1] - Cycenter[c2];
    return std::sqrt(dx * dx + dy * dy);
}

double columnLevelDifferences(int i, int j) {
    const BlockRecord* r = blockOne();
    if (!r || !Xgrid || !Ygrid) return 0.0;
    const int i0 = r->istart - 1, i1 = r->iend, j0 = r->jstart - 1, j1 = r->jend;
    if (i < i0 || i > i1 || j < j0 || j > j1) return 0.0;
    auto along = [](int a, int lo, int hi, int& from, int& to) {
        from = a > lo ? a - 1 : a;
        to = a < hi ? a + 1 : a;
    };
    int ia, ib, ja, jb;
    along(i, i0, i1, ia, ib);
    along(j, j0, j1, ja, jb);
    // The larger of the two directions is taken, not their resultant: slopes 0.003 and 0.004 give
    // 0.004, not 0.005.
    return std::max(slopeBetween(ia, j, ib, j), slopeBetween(i, ja, i, jb));
}
