// Placeholder. Stops the run: the window's "Write control.new file" and the W 6 sets of a grid overflow.
#include "core/input/control_new.h"
#include "core/model/pending_calls.h"

#include <atomic>

namespace {
std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};
}  // namespace

void writeControlNew() {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
    notAvailable("writeControlNew", 0, "control.new file");
}

int controlNewWriteCalls() { return calls.load(); }

void setControlNewWriteObserver(void (*observer)()) { observerFn.store(observer); }
