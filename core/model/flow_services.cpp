/*
 * Forwards calls from lower subsystems to functions that the flow subsystem supplies at run time.
 * installFlowServices fills one atomic slot per operation, and each wrapper loads its slot and
 * calls what it finds.
 */
#include "core/model/flow_services.h"


#include <atomic>

namespace {
std::atomic<void (*)()> defaultGroups{nullptr};
std::atomic<void (*)()> groupAreas{nullptr};
std::atomic<void (*)(bool)> groupsRenewed{nullptr};
std::atomic<void (*)(int, int)> fluxes{nullptr};
std::atomic<void (*)()> pressureClip{nullptr};
std::atomic<void (*)(int, int)> coefficients{nullptr};
}  // namespace

// Replaces all six slots, so a member left null switches that operation off even if it was
// installed before. The stores are separate: a call made meanwhile may meet new and former
// functions side by side.
void installFlowServices(const FlowServices& s) {
    defaultGroups.store(s.defaultDischargeGroups);
    groupAreas.store(s.dischargeAreas);
    groupsRenewed.store(s.renewGroups);
    fluxes.store(s.faceFluxes);
    pressureClip.store(s.clipPressure);
    coefficients.store(s.faceCoefficients);
}

void setUpDefaultDischargeGroups() {
    if (auto f = defaultGroups.load()) f();
}

void setUpDischargeAreas() {
    if (auto f = groupAreas.load()) f();
}

void renewDischargeFaces(bool gridMadeAnew) {
    if (auto f = groupsRenewed.load()) f(gridMadeAnew);
}

void computeFaceFluxes(int first, int last) {
    // Testing and calling the same loaded copy keeps a concurrent install from changing the
    // pointer in between.
    if (auto f = fluxes.load()) f(first, last);
}

void clipFlowPressure() {
    if (auto f = pressureClip.load()) f();
}

void computeFaceCoefficients(int first, int last) {
    if (auto f = coefficients.load()) f(first, last);
}
