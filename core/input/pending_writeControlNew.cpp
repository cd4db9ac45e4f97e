#include "core/input/control_new.h"

#include <atomic>

namespace {
std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};
}  // namespace

// Placeholder until control.new is written: the call is recorded.
void writeControlNew() {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
}

int controlNewWriteCalls() { return calls.load(); }

void setControlNewWriteObserver(void (*observer)()) { observerFn.store(observer); }
