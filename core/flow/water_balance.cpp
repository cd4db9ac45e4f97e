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

#include "core/flow/discharge_areas.h"
#include "core/flow/pressure_group_sources.h"
#include "core/model/arrays.h"
#include "core/model/records.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cstdio>
#include <sstream>
#include <string>

#include <cmath>

namespace {

double StepStartVolume = 0.0;
double StoredSinceStart = 0.0;  // m3: the steps' own storage summed
// Where the step now computed began, and its time: the sediment run computes
// its first step's flow again (on the bed's own roughness) from the same
// time, and that step's balance then starts again from where it began, so
// that its last line books the step once; the water the passes before moved
// stays stored in that line.
double StepFirstVolume = 0.0, StoredBeforeStep = 0.0, StepTime = -1.0;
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
    StepStartVolume = StepFirstVolume = reachWaterVolume();
    StoredSinceStart = StoredBeforeStep = 0.0;
    StepTime = -1.0;
    HeldOutflow = 0.0;
}

void startStepWaterBalance() {
    HeldOutflow = 0.0;
    if (stimet == StepTime) {
        StepStartVolume = StepFirstVolume;
        StoredSinceStart = StoredBeforeStep;
        return;
    }
    StepTime = stimet;
    StepStartVolume = StepFirstVolume = reachWaterVolume();
    StoredBeforeStep = StoredSinceStart;
}

namespace {

// The settings docs/unsteady-runs.md gives a transient run of F 36 50 that
// this case does not have, as "F 419 2, F 271 2"; empty when it has all.
std::string missingLevelChangeSettings() {
    std::string missing;
    auto add = [&](bool has, const char* set) {
        if (!has) missing += (missing.empty() ? "" : ", ") + std::string(set);
    };
    add(Fint(105) == 1, "F 105 1");
    add(Fint(419) == 2, "F 419 2");
    add(Fint(271) == 2, "F 271 2");
    add(Kint(5, 4) == 1, "K 5 0 0 0 1 0 0");
    return missing;
}

}  // namespace

bool dryInflowStops(double time, bool fromRest, bool levels, char* text, std::size_t size) {
    const DryInflow dry = dryInflowGroup(levels);
    if (dry.group == 0 || size == 0) return false;
    if (dry.sides > 0)
        logPrintf("Time step to t = %.3f s: the faces of inflow group %d are dry: the grid rebuilt under the moved "
                  "surface left the grid points of its side (i %d to %d, j %d to %d) with the water surface at %.4f "
                  "to %.4f m and the bed at %.4f to %.4f m, so the group's %g m3/s has no face to enter by\n",
                  time, dry.group, dry.iMin, dry.iMax, dry.jMin, dry.jMax, dry.levelMin, dry.levelMax, dry.bedMin,
                  dry.bedMax, dry.discharge);
    else
        logPrintf("Time step to t = %.3f s: the faces of inflow group %d are dry: none of its side points lies on "
                  "a column side of the grid rebuilt under the moved surface, so the group's %g m3/s has no face to "
                  "enter by\n",
                  time, dry.group, dry.discharge);
    std::string advice = fromRest ? "this run started from rest" : "";
    if (Fint(36) == 50) {
        const std::string missing = missingLevelChangeSettings();
        if (!missing.empty()) advice += (advice.empty() ? "this run lacks " : " and lacks ") + missing;
    }
    std::snprintf(text, size,
                  "Transient run stopped at t = %.3f s: the water of discharge group %d has no wet face to come in "
                  "by (said above), and the steps after would store water that nothing brings. Start a transient run "
                  "from the surface and flow of a steady run (letter H writes them, letter R reads the flow back: "
                  "docs/unsteady-runs.md) with the settings of that page (F 36 50 with F 105 1, F 419 2, F 271 2 and "
                  "K 5 0 0 0 1 0 0)%s%s",
                  time, dry.group, advice.empty() ? "" : "; ", advice.c_str());
    logPrintf("%s\n", text);
    return true;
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
    StoredSinceStart += volume - StepStartVolume;
    logPrintf("Water balance t = %.3f s: in %.6f out %.6f m3/s, stored %.6f m3 in the step, %.6f m3 since the start\n",
              stimet, in, out, volume - StepStartVolume, StoredSinceStart);
    StepStartVolume = volume;
}

bool dryInflowStopsStep(bool fromRest, bool levels, bool ownRun) {
    char text[1024];
    if (!dryInflowStops(stimet, fromRest, levels, text, sizeof text)) return false;
    StatusText.set(text);
    if (!ownRun) {
        recordFlowOutcome(FlowOutcome::StoppedOnError);
        ErrorBreak = 1;
    }
    return true;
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
