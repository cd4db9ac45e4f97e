#include "core/results/koosurf_file.h"

#include <atomic>

namespace {
std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};
}  // namespace

// Placeholder until the grid point files are written: the call is recorded.
void writeKoosurf() {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
}

int koosurfWriteCalls() { return calls.load(); }

void setKoosurfWriteObserver(void (*observer)()) { observerFn.store(observer); }
