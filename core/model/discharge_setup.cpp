/*
 * Keeps two callbacks behind plain functions, so that callers need no direct reference to the code
 * that does the set-up.
 */
#include "core/model/discharge_setup.h"

#include <atomic>

namespace {
std::atomic<DischargeSetup> defaultGroupsSetup{nullptr};
std::atomic<DischargeSetup> groupAreasSetup{nullptr};
}  // namespace

void installDischargeSetup(DischargeSetup defaultGroups, DischargeSetup groupAreas) {
    defaultGroupsSetup.store(defaultGroups);
    groupAreasSetup.store(groupAreas);
}

void setUpDefaultDischargeGroups() {
    // One load serves both the null test and the call.
    if (DischargeSetup f = defaultGroupsSetup.load()) f();
}

void setUpDischargeAreas() {
    if (DischargeSetup f = groupAreasSetup.load()) f();
}
