// Water leaving the grid at outlet cells, from the face fluxes (see
// outlet_fluxes.h).
#include "core/sediment/outlet_fluxes.h"

#include "core/grid/cell_walks.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>

// Works as a balance: with 5 kg/s entering and 3 kg/s passing to neighbours, 2 kg/s is left as
// leaving water. Gives 0 for an invalid cell or before the fluxes exist.
double waterLeavingCell(int c) {
    if (!isCell(c) || !Fflux) return 0.0;
    const int faces[6] = {Csurfw[c], Csurfs[c], Csurfe[c], Csurfn[c], Csurft[c], Csurfb[c]};
    double in = 0.0, outToNeighbours = 0.0;
    for (int f : faces) {
        if (!isFace(f)) continue;
        const bool first = Fcell1[f] == c;
        // Positive Fflux runs from the first cell to the second, so the sign flips when c is the
        // second.
        const double outward = first ? Fflux[f] : -Fflux[f];
        const int other = first ? Fcell2[f] : Fcell1[f];
        // Outward flow through a face without a neighbour is not subtracted, so it stays in the
        // result.
        if (outward < 0.0) in -= outward;
        else if (isCell(other)) outToNeighbours += outward;
    }
    return in - outToNeighbours;
}

namespace {

void addGroupCells(int g, int faces, std::vector<int>& cells) {
    if (g < 1 || g >= NoDischargeGroups) return;
    const DischargeGroup& d = DischargeGroups[g];
    const int n = std::clamp(faces, 0, MaxGroupFaces);
    for (int q = 0; q < n; ++q)
        if (const int c = faceCell(d.surflist[q])) cells.push_back(c);
}

std::vector<OutletCell> withWater(std::vector<int>& cells) {
    // unique drops only adjacent repeats, so the sort must come first; it also reorders the
    // caller's list.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    std::vector<OutletCell> out;
    out.reserve(cells.size());
    for (int c : cells) out.push_back({c, waterLeavingCell(c)});
    return out;
}

}  // namespace

std::vector<OutletCell> groupOutletCells(int g, int faces) {
    std::vector<int> cells;
    addGroupCells(g, faces, cells);
    return withWater(cells);
}

std::vector<OutletCell> allOutletCells() {
    std::vector<int> cells;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        // Read once, so the test and the gathering use the same face count.
        const int n = __atomic_load_n(&d.surfno, __ATOMIC_RELAXED);
        if (n > 0 && d.inflow == 0) addGroupCells(g, n, cells);
    }
    return withWater(cells);
}
