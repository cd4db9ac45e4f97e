/*
 * Turns heights above the bed into logarithmic weights: startLogProfile sets the bed level and
 * roughness, then next is called face by face and, with perColumn, carries the bed level up each
 * column.
 */
#include "core/flow/log_profile.h"

#include <cmath>

#include "core/grid/cell_walks.h"

namespace {
bool isBottom(int c) { return Ccellb[c] == 0; }
double bedLevel(int c) { return Czcenter[c] - Ckdist[c]; }
}  // namespace

double LogProfile::next(int c) {
    if (perColumn && isBottom(c)) zb = bedLevel(c);
    // A centre 0.1 above zb with ks = 0.03 gives ln(100), about 4.6.
    const double w = std::log(30.0 * (Czcenter[c] - zb) / ks);
    return w >= 1e-7 ? w : 1e-7;  // also NaN (a cell at or below the bed level)
}

LogProfileStart startLogProfile(const DischargeGroup& d, int n, int option, double ks, LogProfile* profile) {
    LogProfile p;
    p.ks = ks;
    p.perColumn = option == 2;
    bool bed = false;
    for (int q = 0; q < n; ++q) {
        const int c = faceCell(d.surflist[q]);
        if (c && isBottom(c)) {
            p.zb = std::fmin(p.zb, bedLevel(c));
            bed = true;
        }
    }
    *profile = p;
    if (!bed) return LogProfileStart::NoBedCell;
    return ks > 0.0 ? LogProfileStart::Ready : LogProfileStart::NoRoughness;
}
