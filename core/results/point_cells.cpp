/*
 * Picks the cells that surround a plan point and weights them by inverse distance.
 * TopCells::gather must run first and again after the grid changes, since the search sees only its
 * copied list, while the neighbours come from the current links.
 */
#include "core/results/point_cells.h"

#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double SearchLimit = 10000.0;

bool validCell(int c, int limit) { return c >= 1 && c <= limit; }
}  // namespace

void TopCells::gather() {
    cell.clear();
    x.clear();
    y.clear();
    const int limit = std::min(NoCells, cellArrayLimit());
    // The lists are already cleared, so missing arrays leave them empty and each search then
    // returns false.
    if (!Ccellt || !Cpoint1 || !Px || !Py) return;
    for (int c = 1; c <= limit; ++c) {
        if (Ccellt[c] != 0) continue;
        cell.push_back(c);
        x.push_back(Px[Cpoint1[c]]);
        y.push_back(Py[Cpoint1[c]]);
    }
}

bool findPointCells(const TopCells& tops, double x, double y, PointCells& out) {
    const int limit = std::min(NoCells, cellArrayLimit());
    int nearest = 0;
    double best = SearchLimit;
    const std::size_t n = tops.cell.size();
    for (std::size_t t = 0; t < n; ++t) {
        const double dx = tops.x[t] - x, dy = tops.y[t] - y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
            best = d;
            nearest = tops.cell[t];
        }
    }
    if (nearest == 0) return false;
    auto valid = [limit](int c) { return validCell(c, limit) ? c : 0; };
    const int s = valid(Ccells[nearest]);
    const int w = valid(Ccellw[nearest]);
    // The corner cell is sought through the west neighbour first, then through the south one, so
    // one missing link does not lose it.
    int sw = w ? valid(Ccells[w]) : 0;
    if (sw == 0 && s) sw = valid(Ccellw[s]);
    out.cell[0] = nearest;
    out.cell[1] = s;
    out.cell[2] = w;
    out.cell[3] = sw;
    for (int n = 0; n < 4; ++n) {
        const int c = out.cell[n];
        if (c == 0) {
            out.weight[n] = 0;
            continue;
        }
        const double dx = Cxcenter[c] - x, dy = Cycenter[c] - y;
        // The added term bounds the weight at 1e6 for a point on a cell centre. The weights are
        // not scaled to a sum of 1.
        out.weight[n] = 1.0 / (std::sqrt(dx * dx + dy * dy) + 1e-6);
    }
    return true;
}
