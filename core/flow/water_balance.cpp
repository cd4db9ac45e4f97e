// Water balance of a transient run: one log line per time step with the
// inflow and outflow through the discharge groups' faces and the water the
// reach stored, so that a user can check a flood wave's balance in "ravavu".
// Outlet cells held by F 181 with F 234 1 or 2 have no source, so what
// their faces bring in from the reach leaves the grid there; that is their
// outflow, taken before the surface update moves the grid.
// The stored water comes from the grid-point levels, which the surface
// update has already moved at the end of the step (the cell volumes follow
// only at the next geometry pass).
#include "core/flow/water_balance.h"

#include "core/flow/pressure_group_sources.h"
#include "core/model/arrays.h"
#include "core/model/records.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cstdio>
#include <sstream>

#include <cmath>

namespace {

double RunStartVolume = 0.0;
double StepStartVolume = 0.0;
double HeldOutflow = 0.0;  // m3/s

bool gridPoint(int i, int j) { return i >= 0 && i <= ni + 1 && j >= 0 && j <= nj + 1; }

double pointDepth(int i, int j) { return std::fmax(0.0, zval[i][j][nk] - zval[i][j][1]); }

}  // namespace

double reachWaterVolume() {
    if (!zval || !Barea || !Bkooi || !Bkooj || !Bcellb || nk < 1) return 0.0;
    double volume = 0.0;
    for (int b = 1; b <= NoBedCells; ++b) {
        if (Bcellb[b] <= 0) continue;  // a dry column
        const int i = Bkooi[b], j = Bkooj[b];
        if (!gridPoint(i - 1, j - 1) || !gridPoint(i, j)) continue;
        const double depth =
            0.25 * (pointDepth(i - 1, j - 1) + pointDepth(i, j - 1) + pointDepth(i, j) + pointDepth(i - 1, j));
        volume += Barea[b] * depth;
    }
    return volume;
}

void startWaterBalance() {
    RunStartVolume = StepStartVolume = reachWaterVolume();
    HeldOutflow = 0.0;
}

void keepHeldOutletOutflow() { HeldOutflow = 0.001 * heldOutletOutflow(); }

void logStepWaterBalance() {
    double in = 0.0, out = 0.0;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const double q = 0.001 * groupSourceDischarge(g);
        if (DischargeGroups && DischargeGroups[g].inflow == 1)
            in += q;
        else
            out -= q;
    }
    // The held cells' groups booked nothing: their water leaves by the
    // cells' continuity.
    if (outletCellsHeld()) out += HeldOutflow;
    const double volume = reachWaterVolume();
    logPrintf("Water balance t = %.3f s: in %.6f out %.6f m3/s, stored %.6f m3 in the step, %.6f m3 since the start\n",
              stimet, in, out, volume - StepStartVolume, volume - RunStartVolume);
    StepStartVolume = volume;
}

std::vector<WaterBalanceLine> waterBalanceLines(const std::string& log) {
    std::vector<WaterBalanceLine> lines;
    std::istringstream text(log);
    std::string line;
    while (std::getline(text, line)) {
        WaterBalanceLine b{};
        if (std::sscanf(line.c_str(),
                        "Water balance t = %lf s: in %lf out %lf m3/s, stored %lf m3 in the step, %lf m3 since the start",
                        &b.t, &b.in, &b.out, &b.step, &b.sinceStart) == 5)
            lines.push_back(b);
    }
    return lines;
}
