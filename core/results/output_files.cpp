#include "core/results/output_files.h"

#include <atomic>

namespace {
std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};
}  // namespace

void writeOutputFiles() {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
}

int outputFilesWriteCalls() { return calls.load(); }

void setOutputFilesWriteObserver(void (*observer)()) { observerFn.store(observer); }
