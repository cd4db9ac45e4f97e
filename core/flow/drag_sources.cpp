// Extra resistance of the velocity equations: the G 22 drag zones (a
// coefficient over a level band of a range of grid columns, linear in the
// velocity for small coefficients, constant for large ones) and the drag of
// the shallow faces between neighbouring columns of block 1, which slows
// the flow across a face whose water is shallower than half the mean height
// of the two bed cells. Both add to Cap only.
#include "core/flow/drag_sources.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/params_g.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

// Coefficients below this are laminar-like: the resistance grows with the speed.
constexpr double SpeedDragLimit = 0.7;

int lowestCell(int i, int j) { return static_cast<int>(zval[i][j][0]); }

template <bool BySpeed>
void addZone(const G22Record& zone) {
    const int iLast = std::min(zone.ilast, ni), jLast = std::min(zone.jlast, nj);
    for (int i = std::max(zone.ifirst, 1); i <= iLast; ++i)
        for (int j = std::max(zone.jfirst, 1); j <= jLast; ++j) {
            const int c0 = lowestCell(i, j);
            if (c0 <= 0) continue;
            const double width = std::sqrt(Barea[Cbedcell[c0]]);
            for (int c = c0; c > 0; c = Ccellt[c]) {
                const double top = std::min(Czcenter[c] + Ckdist[c], zone.zhigh);
                const double bottom = std::max(Czcenter[c] - Ckdist[c], zone.zlow);
                double h = std::max(0.0, top - bottom);
                if (BySpeed) h *= std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
                Cap[c] += 1000.0 * h * zone.coefficient * width;
            }
        }
}

// Water depth at grid point (i, j).
double pointDepth(int i, int j) { return zval[i][j][nk] - zval[i][j][1]; }

// The drag of one face between the lowest cells c and n of two columns,
// meanDepth the water depth at the face: every pair of cells at the same
// layer gets 1000 (1 - d^2) |u . n| in Cap, d the depth over the mean height
// of the two lowest cells.
void shallowFaceDrag(int c, int n, int f, double meanDepth) {
    const double d = std::max(0.0, meanDepth) / (Ckdist[c] + Ckdist[n]);
    if (!(d < 0.5)) return;
    const double m = 1000.0 * (1.0 - d * d);
    const double nx = Fvecx[f], ny = Fvecy[f];
    for (; c > 0 && n > 0; c = Ccellt[c], n = Ccellt[n]) {
        Cap[c] += m * std::fabs(Cxvel[c] * nx + Cyvel[c] * ny);
        Cap[n] += m * std::fabs(Cxvel[n] * nx + Cyvel[n] * ny);
    }
}

}  // namespace

void dragZones() {
    for (int g = 1; g <= G22Count && g <= MaxG22; ++g) {
        const G22Record& zone = G22List[g];
        if (zone.coefficient < SpeedDragLimit)
            addZone<true>(zone);
        else
            addZone<false>(zone);
    }
}

void flaggedFaceDrag() {
    if (NoBlocks < 1) return;
    const BlockRecord& block = BlockTable[1];
    // East faces: the face of column (i, j) lies between grid points (i, j - 1) and (i, j).
    for (int i = block.istart; i <= block.iend - 1; ++i)
        for (int j = block.jstart; j <= block.jend; ++j) {
            const int c = lowestCell(i, j);
            if (c <= 0) continue;
            const int n = Ccelle[c], f = Csurfe[c];
            if (n > 0 && Fflagflow[f] == 1) shallowFaceDrag(c, n, f, 0.5 * (pointDepth(i, j) + pointDepth(i, j - 1)));
        }
    // North faces: between grid points (i - 1, j) and (i, j).
    for (int i = block.istart; i <= block.iend; ++i)
        for (int j = block.jstart; j <= block.jend - 1; ++j) {
            const int c = lowestCell(i, j);
            if (c <= 0) continue;
            const int n = Ccelln[c], f = Csurfn[c];
            if (n > 0 && Fflagflow[f] == 1) shallowFaceDrag(c, n, f, 0.5 * (pointDepth(i, j) + pointDepth(i - 1, j)));
        }
}
