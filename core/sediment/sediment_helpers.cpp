/*
 * Answers questions about grain sizes, critical stress and bed geometry from the shared run state,
 * which it reads without changing. The grain-size routines cap the fraction count first, so a
 * mixture never reaches past the fraction limit. The bed-cell test finds the owning block and then
 * looks at the neighbouring columns.
 */
#include "core/sediment/sediment_helpers.h"

#include "core/grid/cell_walks.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/case_params.h"
#include "core/model/grain_sizes.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/grid/bed_blocks.h"

#include <algorithm>

namespace {
int sizeCount() { return std::max(0, std::min(nfractions, MaxSedimentFractions)); }
}  // namespace

void characteristicSizes(const double* f, double* d90, double* d50, double* dm) {
    const int n = sizeCount();
    // With no fractions or one, f is not read and all three results are the first diameter.
    if (n <= 1) {
        *d90 = *d50 = *dm = Diameter[1];
        return;
    }
    *d90 = midpointDiameter(f, n, 0.9, CoarseEnd::Coarsest);
    *d50 = midpointDiameter(f, n, 0.5, CoarseEnd::Extrapolate);
    // The sum is not normalised, so the shares must add up to 1: diameters 1 and 3 with shares
    // 0.25 and 0.75 give 2.5.
    double sum = 0;
    for (int k = 1; k <= n; ++k) sum += Diameter[k] * f[k];
    *dm = sum;
}

double diameterAtPercent(double P, const double* f) {
    return midpointDiameter(f, sizeCount(), P / 100, CoarseEnd::Coarsest);
}

double shieldsTheta(double ReStar, int variant) {
    if (variant >= 1 && variant <= 3) {
        const double R = std::max(0.01, std::min(ReStar, 1e5));
        const double e = std::exp(-0.015 * R);
        switch (variant) {
        case 1: return 0.03 * (1 - 0.699 * e) + 0.075 / (0.5 + R);
        case 2: return 0.075 * (1 - 0.699 * e) + 0.028 / (1.2 + R);
        default: return 0.0475 * (1 - 0.699 * e) + 0.188 / (1 + R);
        }
    }
    // The cubic in log10 reaches about 0.0625 at 500, so the curve joins this constant without a
    // step.
    if (ReStar > 500) return 0.0624927;
    if (ReStar < 0.2) return 0.6;
    const double x = std::log10(ReStar);
    return std::pow(10.0, -0.99863612 - 0.92539586 * x + 0.54283631 * x * x - 0.084544063 * x * x * x);
}

bool isBankColumn(int block, int i, int j) {
    const BlockRecord& r = BlockTable[block];
    const int di[4] = {-1, 1, 0, 0}, dj[4] = {0, 0, -1, 1};
    for (int n = 0; n < 4; ++n) {
        const int p = i + di[n], q = j + dj[n];
        // Neighbours outside the block are skipped, so a block edge alone does not make a bank.
        if (p < r.istart || p > r.iend || q < r.jstart || q > r.jend) continue;
        if (columnBottom(p, q) == 0) return true;
    }
    return false;
}

bool isBankBedCell(int b) {
    if (!Bkooi || !Bkooj || b < 1 || b > NoBedCells) return false;
    for (int block = 1; block <= NoBlocks && block <= MaxBlocks; ++block) {
        if (!isBedBlock(block)) continue;
        const BlockRecord& r = BlockTable[block];
        if (b >= r.bedstart && b <= r.bedend) return isBankColumn(block, Bkooi[b], Bkooj[b]);
    }
    return false;
}

double criticalStressF131(int k) { return k >= 1 && k <= MaxCohesionEntries ? CohesionTable[k] : 0.0; }

BedArrayLimits bedArrayLimits() {
    BedArrayLimits l;
    std::size_t ext[4] = {0, 0, 0, 0};
    // Row 0 is not counted: an extent of 6 allows 5 fractions.
    const int nfCap = unstructuredArrayExtents("BSedDistrib", ext) >= 3 ? static_cast<int>(ext[1]) - 1 : 0;
    l.layers = static_cast<int>(ext[0]);
    l.bedCells = static_cast<long>(ext[2]);
    std::size_t bc[4] = {0, 0, 0, 0};
    const int bconcRows = unstructuredArrayExtents("Bconc", bc) >= 2 ? static_cast<int>(bc[0]) - 1 : 0;
    // Extents left at zero give a limit of zero cells.
    l.bedCells = std::min(l.bedCells, static_cast<long>(bc[1]));
    l.nf = std::max(0, std::min({nfractions, MaxSedimentFractions, nfCap, bconcRows}));
    return l;
}
