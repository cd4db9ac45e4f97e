#include "core/results/alldata.h"

#include <atomic>

namespace {
std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};
}  // namespace

void writeAlldata() {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
}

int alldataWriteCalls() { return calls.load(); }

void setAlldataWriteObserver(void (*observer)()) { observerFn.store(observer); }
