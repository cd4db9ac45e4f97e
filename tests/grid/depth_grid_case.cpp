/*
 * Sets up block records and grid points for the level generators and measures the grids they make.
 * A case calls setDepthBlock first, since fillBlockPoints takes its index range from the record,
 * and both rely on nk being set already. After generation the volume of the cells can be compared
 * with the water volume worked out separately from the grid points.
 */
#include "grid/depth_grid_case.h"

#include "grid/column_grid.h"

#include "core/grid/cell_sides.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

BlockRecord& setDepthBlock(int n, int i0, int i1, int j0, int j1) {
    BlockRecord& b = BlockTable[n];
    // A fresh record drops settings of an earlier case, such as nested; the caller adds its own
    // through the returned reference.
    b = BlockRecord();
    b.istart = i0;
    b.iend = i1;
    b.jstart = j0;
    b.jend = j1;
    b.interpolate = 1;
    b.levels = nk;
    b.flagA = b.flagC = 1;
    b.shown = 1;
    return b;
}

void fillBlockPoints(const BlockRecord& b, double x0, double dx, double dy, double surface, const BedShape& bed) {
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j) {
            const double x = x0 + dx * (i - (b.istart - 1)), y = dy * (j - 1);
            Xgrid[i][j] = x;
            Ygrid[i][j] = y;
            const double zb = bed(x, y);
            // Evenly spaced from bed to surface, which needs nk above 1: with bed 0, surface 1 and
            // nk 11, level 6 is 0.5. A bed of 1.5 gives levels that fall to 1.
            for (int k = 1; k <= nk; ++k) zval[i][j][k] = zb + (surface - zb) * (k - 1) / (nk - 1);
            zval[i][j][nk + 1] = surface;
        }
}

std::vector<int> cellsOf(int i, int j) {
    std::vector<int> cells;
    // The size limit ends the walk if the links run in a circle.
    for (int c = static_cast<int>(zval[i][j][0]); c > 0 && cells.size() <= static_cast<std::size_t>(nk);
         c = Ccellt[c])
        cells.push_back(c);
    return cells;
}

double layerCellVolume(int c) {
    constexpr int Faces[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5}, {4, 8, 7, 3}, {1, 5, 8, 4}, {2, 3, 7, 6}};
    // Two Gauss points per direction on 0..1, about 0.211 and 0.789, integrate the products here
    // exactly.
    const double g[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
    double v = 0;
    for (const auto& f : Faces) {
        double p[4][3];
        for (int m = 0; m < 4; ++m) {
            const int pt = cornerPoint(f[m])[c];
            p[m][0] = Px[pt];
            p[m][1] = Py[pt];
            p[m][2] = Pz[pt];
        }
        for (double u : g)
            for (double w : g) {
                double r[3], ru[3], rw[3];
                for (int d = 0; d < 3; ++d) {
                    r[d] = (1 - u) * (1 - w) * p[0][d] + u * (1 - w) * p[1][d] + u * w * p[2][d] + (1 - u) * w * p[3][d];
                    ru[d] = (1 - w) * (p[1][d] - p[0][d]) + w * (p[2][d] - p[3][d]);
                    rw[d] = (1 - u) * (p[3][d] - p[0][d]) + u * (p[2][d] - p[1][d]);
                }
                const double n[3] = {ru[1] * rw[2] - ru[2] * rw[1], ru[2] * rw[0] - ru[0] * rw[2],
                                     ru[0] * rw[1] - ru[1] * rw[0]};
                // Divergence theorem: the volume is a third of the outward flux of the position
                // vector. For a unit cube at the origin the three far faces give 1/3 each and the
                // others 0.
                v += 0.25 * (r[0] * n[0] + r[1] * n[1] + r[2] * n[2]) / 3.0;
            }
    }
    return v;
}

double layerGridVolume() {
    double v = 0;
    for (int c = 1; c <= NoCells; ++c) v += layerCellVolume(c);
    return v;
}

double wetColumnVolume(double surface) {
    double v = 0;
    for (int n = 1; n <= NoBlocks; ++n) {
        const BlockRecord& b = BlockTable[n];
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i) {
                if (zval[i][j][0] <= 0) continue;
                const int gi[4] = {i - 1, i, i, i - 1}, gj[4] = {j - 1, j - 1, j, j};
                double bed = 0;
                // Corner beds 0, 0, 1.5 and 1.5 under surface 1 count as 0, 0, 1 and 1, so the
                // mean bed is 0.5.
                for (int m = 0; m < 4; ++m) bed += 0.25 * std::min(zval[gi[m]][gj[m]][1], surface);
                // Plan area of the (parallelogram) column.
                const double area =
                    std::fabs((Xgrid[i][j] - Xgrid[i - 1][j - 1]) * (Ygrid[i - 1][j] - Ygrid[i][j - 1]) -
                              (Ygrid[i][j] - Ygrid[i - 1][j - 1]) * (Xgrid[i - 1][j] - Xgrid[i][j - 1])) /
                    2.0;
                v += area * (surface - bed);
            }
    }
    return v;
}

void expectSoundLayeredGrid() {
    setFaceTables();
    expectGridInvariants();
}

double cornerLevel(int c, int m) { return Pz[cornerPoint(m)[c]]; }
