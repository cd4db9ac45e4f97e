// Placeholder. Stops the run: the window's "Save koordina" and the grid files of a grid overflow.
#include "core/results/koosurf_file.h"
#include "core/model/pending_calls.h"

#include <atomic>

namespace {
std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};
}  // namespace

void writeKoosurf() {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
    notAvailable("writeKoosurf", 0, "koosurf file");
}

int koosurfWriteCalls() { return calls.load(); }

void setKoosurfWriteObserver(void (*observer)()) { observerFn.store(observer); }
