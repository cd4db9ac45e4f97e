/*
 * Holds the block table, discharge groups and point-source records, with their resets. The
 * discharge groups live on the heap and must be allocated through ensureDischargeGroups before
 * use; resetDischargeGroups does this itself. Edit and reset counters let another thread notice
 * changes to the groups by comparing counts. A discharge given by F 237 can replace a saved one.
 */
#include "core/model/records.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "core/model/log.h"
#include "core/model/params_f2.h"

namespace {
// Written by the GUI thread, read by the grid rebuild of a computation thread.
std::atomic<int> groupEdits[NoDischargeGroups];
std::atomic<int> groupResets{0};
}  // namespace

BlockRecord BlockTable[BlockTableSize];
int NoBlocks = 0;
int BlockGroup[BlockTableSize];
DischargeGroup* DischargeGroups = nullptr;
double GroupDischarge[NoDischargeGroups];
PointSourceRecord PointSourceRecords[NoPointSourceRecords];

void ensureDischargeGroups() {
    if (DischargeGroups) return;
    // calloc: the large face lists stay untouched pages until a group uses them.
    void* p = std::calloc(NoDischargeGroups, sizeof(DischargeGroup));
    if (!p) fatalLog(-3, "Could not allocate enough memory");
    DischargeGroups = static_cast<DischargeGroup*>(p);
}

void resetBlockTable() {
    std::memset(BlockTable, 0, sizeof BlockTable);
    // Blocks start shown; this must follow the memset, which clears the field.
    for (BlockRecord& b : BlockTable) b.shown = 1;
    std::memset(BlockGroup, 0, sizeof BlockGroup);
    NoBlocks = 0;
}

void resetDischargeGroups() {
    ensureDischargeGroups();
    for (int g = 0; g < NoDischargeGroups; ++g) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = 1;
        d.zerogradient = 0;
        d.firstlevel = 1;
        d.lastlevel = 151;
        d.surfno = 0;
        d.nosides = 0;
        d.discharge = 0.0;
        // Clears only the first entry, not the whole list, so that pages no group has used stay
        // untouched.
        d.sidebedcell[0] = 0;
        GroupDischarge[g] = 0.0;
        groupEdits[g] = 0;
    }
    // The edit counts above went back to 0, so on their own they can hide a reset; this counter
    // only goes up.
    groupResets.fetch_add(1);
}

int dischargeGroupResets() { return groupResets.load(); }

void markDischargeGroupEdited(int g) {
    if (g >= 1 && g < NoDischargeGroups) groupEdits[g].fetch_add(1);
}

int dischargeGroupEdits(int g) { return g >= 1 && g < NoDischargeGroups ? groupEdits[g].load() : 0; }

void resetPointSourceRecords() { std::memset(PointSourceRecords, 0, sizeof PointSourceRecords); }

void overrideSavedDischarge(int g, const char* fileName) {
    // Written as !(x > 0) so that NaN is turned away too. Past this line the group array must
    // already be allocated.
    if (g < 1 || g > MaxF237Groups || g >= NoDischargeGroups || !(F237Discharge[g] > 0)) return;
    DischargeGroup& d = DischargeGroups[g];
    // The stored discharge is 1000 times the m3/s value: an F 237 of 2.5 gives 2500, and a saved
    // 2400 is logged as 2.4. A difference of up to 1e-9 of the given value, here 2.5e-6, or a
    // saved value of practically 0 is replaced without a message.
    const double given = 1000.0 * F237Discharge[g];
    if (std::fabs(d.discharge) > 1e-20 && std::fabs(d.discharge - given) > 1e-9 * std::max(1.0, std::fabs(given)))
        logPrintf("Discharge group %d: the run uses %g m3/s from F 237 in the control file, not the %g m3/s saved "
                  "in '%s'; remove F 237 %d to use the saved discharge\n",
                  g, F237Discharge[g], 0.001 * d.discharge, fileName, g);
    d.discharge = given;
}
