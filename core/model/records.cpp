#include "core/model/records.h"

#include <cstdlib>
#include <cstring>
#include "core/model/log.h"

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
        d.sidebedcell[0] = 0;
        GroupDischarge[g] = 0.0;
    }
}

void resetPointSourceRecords() { std::memset(PointSourceRecords, 0, sizeof PointSourceRecords); }
