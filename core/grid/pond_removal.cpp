/*
 * Finds the columns of block 1 that marks spreading from the discharge groups can reach, and sets
 * activeij to 0 for the others. The level counts in nolevelsij give the side flags, which the
 * removal reads back, so the flags have to be made first when the spreading is restricted to
 * flagged sides. The removal takes depths from zval into Bdepth, puts seeds into Bponds and
 * spreads them from column to column, with pointbed leading from a column to its bed cell.
 */
#include "core/grid/pond_removal.h"

#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cstddef>

namespace {

inline double depthAt(int i, int j) { return zval[i][j][nk] - zval[i][j][1]; }

// Elements of a per-bed-cell array (0 when it does not exist).
long bedArrayExtent(const char* name) {
    std::size_t e[4] = {0, 0, 0, 0};
    return unstructuredArrayExtents(name, e) > 0 ? static_cast<long>(e[0]) : 0;
}

}  // namespace

void markMultiCellSides() {
    if (!pondsidei || !pondij || !nolevelsij || NoBlocks < 1) return;
    // Clearing the whole index range first leaves no flag of an earlier grid outside block 1.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) pondsidei[i][j] = pondij[i][j] = 0;
    const BlockRecord& b = BlockTable[1];
    // The side between columns i and i + 1 runs from grid point (i, j - 1) to (i, j); level counts
    // 1 and 3 there give 1, counts 1 and 1 give 0.
    for (int i = b.istart; i <= b.iend; ++i)
        for (int j = b.jstart; j <= b.jend - 1; ++j)
            pondsidei[i][j] = nolevelsij[i][j - 1] > 1 || nolevelsij[i][j] > 1;
    for (int i = b.istart; i <= b.iend - 1; ++i)
        for (int j = b.jstart; j <= b.jend; ++j) pondij[i][j] = nolevelsij[i - 1][j] > 1 || nolevelsij[i][j] > 1;
}

void removePonds() {
    StatusText.set("Function removePonds");
    // Element 0 of sidebedcell is the number of bed cells listed; the list itself starts at
    // element 1.
    if (!DischargeGroups || DischargeGroups[1].sidebedcell[0] <= 0 || NoBlocks < 1) return;
    // Without the marks there is nothing to tell ponds from connected water.
    if (!Bponds || !Bdepth || !pointbed || !activeij) return;
    const BlockRecord& blk = BlockTable[1];
    const long capacity = std::min(bedArrayExtent("Bponds"), bedArrayExtent("Bdepth"));
    // The highest number that fits both arrays: 500 bed cells with a capacity of 400 give 399.
    const int last = static_cast<int>(std::min<long>(NoBedCells, capacity - 1));
    // A bed cell of this grid: numbered, and inside the arrays.
    auto bedCell = [&](int v) { return v >= 1 && v <= last; };

    for (int v = 0; v <= last; ++v) Bponds[v] = 0;
    for (int j = blk.jstart; j <= blk.jend; ++j)
        for (int i = blk.istart; i <= blk.iend; ++i) {
            const int v = pointbed[i][j];
            // Number 0 is let through here, unlike in bedCell, so element 0 may receive a depth
            // that no later step uses.
            if (v >= 0 && v < capacity)
                Bdepth[v] = 0.25 * (depthAt(i - 1, j - 1) + depthAt(i, j - 1) + depthAt(i, j) + depthAt(i - 1, j));
        }

    // Seeds: the side bed cells deeper than F 491 of the deepest of them.
    auto listed = [](const DischargeGroup& g) { return std::clamp(g.sidebedcell[0], 0, MaxGroupBedCells - 1); };
    double deepest = -1e7;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (d.surfno <= 0) continue;
        for (int e = 1; e <= listed(d); ++e)
            if (bedCell(d.sidebedcell[e])) deepest = std::max(deepest, Bdepth[d.sidebedcell[e]]);
    }
    // With F 491 at 0.1 and a deepest cell of 2, cells deeper than 0.2 become seeds; a deepest
    // cell of 0.05 gives 0.005, below 0.01, and every listed bed cell is a seed.
    const double threshold = Freal(491) * deepest;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (d.surfno <= 0) continue;
        for (int e = 1; e <= listed(d); ++e) {
            const int v = d.sidebedcell[e];
            if (bedCell(v) && (threshold < 0.01 || Bdepth[v] > threshold)) Bponds[v] = 1;
        }
    }

    // Spreading over the wet columns of block 1; a mark counts at once for
    // the columns visited after it in the same sweep.
    const bool wetSidesOnly = Fint(394) > 1000;
    // F 394 = 1010 means 10 passes across flagged sides only, and F 394 = 10 means 10 passes
    // across any side.
    const int passes = wetSidesOnly ? Fint(394) - 1000 : Fint(394);
    auto inBlock = [&](int i, int j) { return i >= blk.istart && i <= blk.iend && j >= blk.jstart && j <= blk.jend; };
    bool changed = false;
    auto reach = [&](int i, int j, int side) {
        // This test comes before pointbed is read, because spread also asks for neighbours beyond
        // the edge of the block.
        if (!inBlock(i, j)) return;
        const int v = pointbed[i][j];
        if (!bedCell(v) || activeij[i][j] <= 0 || Bponds[v] == 1) return;
        if (wetSidesOnly && side == 0) return;
        Bponds[v] = 1;
        changed = true;
    };
    auto spread = [&](int i, int j) {
        const int v = pointbed[i][j];
        if (!bedCell(v) || Bponds[v] != 1) return;
        // Without the flag arrays every side counts as 0, which stops the restricted spreading at
        // the seeds and does not affect the unrestricted one.
        const bool flags = pondsidei && pondij;
        reach(i + 1, j, flags ? pondsidei[i][j] : 0);
        // A side's flag is stored at its lower column, so a step back reads the flag of the
        // neighbour.
        reach(i - 1, j, flags ? pondsidei[i - 1][j] : 0);
        reach(i, j + 1, flags ? pondij[i][j] : 0);
        reach(i, j - 1, flags ? pondij[i][j - 1] : 0);
    };
    for (int pass = 0; pass < passes; ++pass) {
        changed = false;
        // This sweep carries a mark any distance towards rising i and j, the next one towards
        // falling i and j; a winding channel needs further passes where it turns back.
        for (int j = blk.jstart; j <= blk.jend; ++j)
            for (int i = blk.istart; i <= blk.iend; ++i) spread(i, j);
        for (int j = blk.jend; j >= blk.jstart; --j)
            for (int i = blk.iend; i >= blk.istart; --i) spread(i, j);
        // A pass that marks nothing leaves every later pass nothing to mark.
        if (!changed) break;
    }

    for (int j = blk.jstart; j <= blk.jend; ++j)
        for (int i = blk.istart; i <= blk.iend; ++i) {
            const int v = pointbed[i][j];
            if (!bedCell(v) || Bponds[v] == 0) activeij[i][j] = 0;
        }
    StatusText.set("End removePonds");
}
