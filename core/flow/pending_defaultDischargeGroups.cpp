#include "core/flow/discharge_groups.h"

#include <atomic>

namespace {
std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};
}  // namespace

// Placeholder until the automatic groups are built: the call is recorded.
void defaultDischargeGroups() {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
}

int defaultDischargeGroupsCalls() { return calls.load(); }

void setDefaultDischargeGroupsObserver(void (*observer)()) { observerFn.store(observer); }
