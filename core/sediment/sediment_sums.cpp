/*
 * Totals the suspended volume of each size fraction over the grid cells, rescales concentrations
 * to bring back a stored total after cell volumes have changed, and derives a depth and a time
 * scale for each bed cell of block 1. The rescaling divides the totals that suspendedMass left in
 * SuspendedVolume by fresh sums, so suspendedMass has to run first, while the volumes to be
 * matched still hold.
 */
#include "core/sediment/sediment_sums.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"

#include <algorithm>
#include <cmath>

namespace {

int fractions() { return std::min(nfractions, MaxSedimentFractions); }

}  // namespace

// Serial and cell by cell, so the sums do not depend on the thread count.
void suspendedMass() {
    const int nf = fractions();
    // The tiny start value matches the one in scaleConcGridMove2: a fraction without sediment
    // gives 1e-30 / 1e-30, a factor of 1, not 0 / 0.
    std::fill(SuspendedVolume + 1, SuspendedVolume + nf + 1, 1e-30);
    for (int c = 1; c <= NoCells; ++c)
        for (int k = 1; k <= nf; ++k) SuspendedVolume[k] += Cconc[k][c] * Cvol[c];
}

void scaleConcGridMove2() {
    const int nf = fractions();
    double scale[BalanceSlots];
    std::fill(scale + 1, scale + nf + 1, 1e-30);
    for (int c = 1; c <= NoCells; ++c)
        for (int k = 1; k <= nf; ++k) {
            scale[k] += Cconc[k][c] * Cvol[c];
            if (std::isnan(scale[k])) {
                logPrintf("Error in scaleConcGridMove2, l=%d, i=%d, Cconc = %le, Cvol = %le\n\n", k, c, Cconc[k][c],
                          Cvol[c]);
                writeOutputFiles();
                fatalExit(-99);
            }
        }
    const bool byDefect = Fint(448) > 0;
    for (int k = 1; k <= nf; ++k) {
        scale[k] = SuspendedVolume[k] / scale[k];
        if (byDefect) {
            const double d = FractionDefectRatio[k];
            // The defect correction is limited to 10 % per call: d = 0.04 multiplies by 1.04, d =
            // 0.3 by 1.1.
            scale[k] *= d >= 0.1 ? 1.1 : d <= -0.1 ? 0.9 : 1 + d;
        }
    }
    for (int k = 1; k <= nf; ++k) {
        for (int c = 1; c <= NoCells; ++c) Cconc[k][c] *= scale[k];
        // The old concentrations take the same factor, so their ratio to the new ones is kept.
        if (Cconc_old)
            for (int c = 1; c <= NoCells; ++c) Cconc_old[k][c] *= scale[k];
    }
}

void columnSums(int i1, int i2) {
    if (NoBlocks < 1) return;
    const BlockRecord& block = BlockTable[1];
    const double floorVelocity = Freal(82, 5);
    for (int i = i1; i <= i2; ++i)
        for (int j = block.jstart; j <= block.jend; ++j) {
            const int b = pointbed[i][j];
            // A column whose entry is 0 skips the walk and gets depth 0.
            const int c0 = static_cast<int>(zval[i][j][0]);
            double depth = 0, umax = 0;
            for (int e = c0; e > 0; e = Ccellt[e]) {
                depth += Ckdist[e];
                umax = std::max(umax, Cxvel[e]);
                if (e > c0 && Cxvel[e] < 0 && Cxvel[e - 1] > 0) break;  // the flow turns back here
            }
            const double divisor = std::max(umax, floorVelocity);
            // Ckdist is half a cell height, hence the doubling: cells of 0.1 and 0.2 give depth
            // 0.6, and with divisor 0.3 a time of 2.
            Bturbdepth[b] = 2 * depth;
            // A column without forward flow and no floor velocity has no time scale: no damping there.
            Bturbtime[b] = divisor > 0 ? 2 * depth / divisor : 0;
        }
}
