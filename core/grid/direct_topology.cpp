// Direct-topology vertical grids (F 64 14 and 15): every grid point gets one
// vertical line of points spread evenly from bed to surface (f64levels),
// shared by the columns around it; cells, neighbours and faces are written
// straight from those points, a face made once (by the upper, east or north
// cell) and a side face only where neither vertical edge has collapsed. F 64
// 15 keeps a bed layer in columns the steepness rule left whole and joins the
// lowest cells of neighbouring columns whose cell counts differ.
// The capacities are checked after every point and every cell, as in the
// other generators; a one-level (dry) point has only its bed point.
#include "core/grid/cell_sides.h"
#include "core/grid/column_building.h"
#include "core/grid/vertical_grids.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int CornerDi[5] = {0, -1, 0, 0, -1};
constexpr int CornerDj[5] = {0, -1, -1, 0, 0};

// Level count of a grid point of depth d: 1 and 2 below the F 94 values,
// else trunc(pow(d / pass depth, F 87) (nk - 1)) + 1, at most nk.
int pointLevels(double d, double dry, double shallow, double exponent) {
    if (d < dry) return 1;
    if (d < shallow) return 2;
    const double levels = std::pow(d / PassDepth, exponent) * (nk - 1);
    if (!(levels >= 0)) return 1;
    if (levels >= nk) return nk;
    return std::clamp(static_cast<int>(std::trunc(levels)) + 1, 1, nk);
}

struct DirectBuilder {
    BlockRecord& b;
    bool bedLayer;  // F 64 15

    bool inBlock(int i, int j) const { return i >= b.istart && i <= b.iend && j >= b.jstart && j <= b.jend; }
    int cellAt(int i, int j, int k) const { return inBlock(i, j) && k >= 1 && k <= nk ? MGcell[i][j][k] : 0; }

    // Point columns of the block's grid points. False at the capacities.
    bool points() const {
        const double dry = Freal(94, 1), shallow = Freal(94, 2), exponent = Freal(87);
        for (int j = b.jstart - 1; j <= b.jend; ++j)
            for (int i = b.istart - 1; i <= b.iend; ++i) {
                std::fill(MGcell[i][j] + 1, MGcell[i][j] + nk + 1, 0);
                std::fill(f64levels[i][j] + 1, f64levels[i][j] + nk + 1, 0);
                const double zb = zval[i][j][1], zs = zval[i][j][nk];
                const int n = pointLevels(zs - zb, dry, shallow, exponent);
                nolevelsij[i][j] = n;
                for (int m = 0; m < n; ++m) {
                    const int p = ++NoPoints;
                    Px[p] = Xgrid[i][j];
                    Py[p] = Ygrid[i][j];
                    Pz[p] = n > 1 ? zb + (static_cast<double>(m) / (n - 1)) * (zs - zb) : zb;
                    f64levels[i][j][nk - n + 1 + m] = p;
                    if (capacityReached()) return false;
                }
                for (int k = 1; k <= nk - n; ++k) f64levels[i][j][k] = f64levels[i][j][nk - n + 1];
            }
        return true;
    }

    void columns() const {
        int last = NoCells;
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i) {
                // The shorter of the two column sides meeting at corner (i, j).
                const double ax = Xgrid[i][j] - Xgrid[i][j - 1], ay = Ygrid[i][j] - Ygrid[i][j - 1];
                const double bx = Xgrid[i][j] - Xgrid[i - 1][j], by = Ygrid[i][j] - Ygrid[i - 1][j];
                const int removed =
                    steepnessReduction(i, j, std::sqrt(std::min(ax * ax + ay * ay, bx * bx + by * by)));
                activeij[i][j] = std::max(columnCount(i, j) - removed, 0);
                if (bedLayer) cornermarkij[i][j] = removed;
                last = numberTopAligned(i, j, last);
            }
    }

    // Point of corner m (1..8) of the cell at level k of column (i, j).
    int cornerAt(int i, int j, int k, int m, bool hasBelow) const {
        const int g = m > 4 ? m - 4 : m;
        const int gi = i + CornerDi[g], gj = j + CornerDj[g];
        int level = m > 4 ? k : k - 1;
        // F 64 15, whole columns: only the lowest cell reaches below the second point.
        if (bedLayer && cornermarkij[i][j] == 0 && (m > 4 || hasBelow))
            level = std::max(level, std::min(nk - nolevelsij[gi][gj] + 2, nk));
        return f64levels[gi][gj][level];
    }

    int newFace(int c1, int c2, int p1, int p2, int p3, int p4) const {
        const int f = ++NoSurfaces;
        Fcell1[f] = c1;
        Fcell2[f] = c2;
        Fpoint1[f] = p1;
        Fpoint2[f] = p2;
        Fpoint3[f] = p3;
        Fpoint4[f] = p4;
        return f;
    }

    // The cells of the block. False at the capacities.
    bool cells() const {
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i)
                for (int k = 1; k <= nk; ++k) {
                    const int c = MGcell[i][j][k];
                    if (c <= 0) continue;
                    if (c >= cellCapacity()) return false;
                    const int below = MGcell[i][j][k - 1];
                    int P[9];
                    for (int m = 1; m <= 8; ++m) P[m] = cornerAt(i, j, k, m, below > 0);
                    for (int m = 1; m <= 8; ++m) cornerPoint(m)[c] = P[m];
                    const int w = cellAt(i - 1, j, k), e = cellAt(i + 1, j, k);
                    const int s = cellAt(i, j - 1, k), n = cellAt(i, j + 1, k);
                    Ccellw[c] = w;
                    Ccelle[c] = e;
                    Ccells[c] = s;
                    Ccelln[c] = n;
                    Ccellb[c] = below;
                    Ccellt[c] = cellAt(i, j, k + 1);

                    Csurfb[c] = newFace(below, c, P[1], P[2], P[3], P[4]);
                    if (below > 0) Csurft[below] = Csurfb[c];
                    if (P[1] != P[5] && P[4] != P[8]) {
                        Csurfw[c] = newFace(w, c, P[1], P[4], P[8], P[5]);
                        if (w > 0) Csurfe[w] = Csurfw[c];
                    }
                    if (P[1] != P[5] && P[2] != P[6]) {
                        Csurfs[c] = newFace(s, c, P[1], P[5], P[6], P[2]);
                        if (s > 0) Csurfn[s] = Csurfs[c];
                    }
                    if (k == nk) Csurft[c] = newFace(c, 0, P[5], P[6], P[7], P[8]);
                    if (e == 0 && P[2] != P[6] && P[3] != P[7]) Csurfe[c] = newFace(c, 0, P[2], P[3], P[7], P[6]);
                    if (n == 0 && P[3] != P[7] && P[4] != P[8]) Csurfn[c] = newFace(c, 0, P[4], P[8], P[7], P[3]);
                    NoCells = std::max(NoCells, c);
                    if (capacityReached()) return false;
                }
        return true;
    }

    // F 64 15: the lowest cells of whole neighbouring columns with different
    // cell counts become neighbours across the deeper cell's face.
    void joinLowestCells() const {
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i) {
                if (zval[i][j][0] <= 0 || cornermarkij[i][j] != 0) continue;
                joinLowest(i, j, i - 1, j, Ccellw, Ccelle, Csurfw, Csurfe);
                joinLowest(i, j, i, j - 1, Ccells, Ccelln, Csurfs, Csurfn);
            }
    }

    // Column (i, j) and its west or south neighbour (ni, nj); `back` and
    // `backFace` are the neighbour's links towards this column.
    void joinLowest(int i, int j, int ni, int nj, int* link, int* back, int* face, int* backFace) const {
        if (!inBlock(ni, nj) || zval[ni][nj][0] <= 0 || cornermarkij[ni][nj] != 0) return;
        const int a = activeij[i][j], an = activeij[ni][nj];
        if (a == an) return;
        const int low = static_cast<int>(zval[i][j][0]), lown = static_cast<int>(zval[ni][nj][0]);
        if (a > an) {
            // The deeper cell's face is the one the two lowest cells share.
            const int f = face[low];
            if (f <= 0) return;
            if (back[lown] > 0) link[back[lown]] = 0;
            backFace[lown] = f;
            Fcell1[f] = lown;
        } else {
            const int f = backFace[lown];
            if (f <= 0) return;
            if (link[low] > 0) back[link[low]] = 0;
            face[low] = f;
            Fcell2[f] = low;
        }
        link[low] = lown;
        back[lown] = low;
    }
};

}  // namespace

int generateDirectTopology() {
    if (!f64levels) {
        logPrintf("Error: the F 64 %d grid has no point-column array: F 64 was not 14 or 15 when the arrays were "
                  "allocated\n",
                  Fint(64));
        return -1;
    }
    for (int n = 1; n <= NoBlocks; ++n) {
        BlockRecord& b = BlockTable[n];
        if (!generatedBlock(b)) continue;
        b.cellstart = NoCells + 1;
        b.surfstart = NoSurfaces + 1;
        b.pointstart = NoPoints + 1;
        const DirectBuilder builder{b, Fint(64) == 15};
        if (!builder.points()) return capacityOverflow();
        builder.columns();
        if (!builder.cells()) return capacityOverflow();
        if (builder.bedLayer) builder.joinLowestCells();
        b.cellend = NoCells;
        b.surfend = NoSurfaces;
        b.pointend = NoPoints;
        b.active = 1;
    }
    return 0;
}
