// Grid modification at the largest residual: the bed cell whose k residual is
// largest has its bottom corners lowered to at least F 395 3rd below the water
// level, so a shallow cell that keeps the iteration from converging gets depth.
// Each lowered corner takes its grid point from its own cell's column, so a
// neighbour across a block connection is lowered at its own grid point.
#include "core/grid/modify_grid.h"

#include "core/grid/metric.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>

namespace {

// Grid column (i, j) of cell c from its bed cell; false when it has none or
// its corners would lie outside the plan arrays.
bool columnOf(int c, int& i, int& j) {
    const int b = Cbedcell[c];
    if (b < 1 || b > NoBedCells) return false;
    i = Bkooi[b];
    j = Bkooj[b];
    return i >= 1 && i <= ni + 1 && j >= 1 && j <= nj + 1;
}

// Lowers the bottom corners of cell c whose numbers (1..4) are listed; a
// corner goes down to the water level of its grid point minus d, never up.
template <int N>
void lowerCorners(int c, const int (&corners)[N], double d) {
    int i, j;
    if (c < 1 || c > NoCells || !columnOf(c, i, j)) return;
    for (int k : corners) {
        // Corner 1 at (i-1, j-1), 2 at (i, j-1), 3 at (i, j), 4 at (i-1, j).
        const int p = k == 1 ? Cpoint1[c] : k == 2 ? Cpoint2[c] : k == 3 ? Cpoint3[c] : Cpoint4[c];
        const int gi = k == 1 || k == 4 ? i - 1 : i, gj = k <= 2 ? j - 1 : j;
        if (p >= 1 && p <= NoPoints) Pz[p] = std::min(Pz[p], zval[gi][gj][nk] - d);
    }
}

}  // namespace

void ModifyGrid() {
    if (!Bkooi || !Bkooj || !Cres_k || !zval) return;
    int m = 0;
    double largest = 0;  // a residual of 0 or less is never chosen
    for (int c = std::max(CellFirst, 1), last = std::min(CellLast, NoCells); c <= last; ++c)
        if (Ccellb[c] == 0 && Cres_k[c] > largest) {
            largest = Cres_k[c];
            m = c;
        }
    if (m == 0) return;

    const double d = Freal(395, 3);
    lowerCorners(m, {1, 2, 3, 4}, d);
    if (Fint(395, 1) >= 2) {
        // The corners a neighbour shares with m went down with m.
        lowerCorners(Ccelle[m], {2, 3}, d);
        lowerCorners(Ccellw[m], {1, 4}, d);
        lowerCorners(Ccells[m], {1, 2}, d);
        lowerCorners(Ccelln[m], {3, 4}, d);
    }
    metric();
    if (Fletter(1) == 'D') logPrintf("ModifyGrid algorithm: %d cells, maxresidualcell = %lf\n", m, largest);
}
