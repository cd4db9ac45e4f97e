#include "core/model/state_dump.h"

#include <atomic>

namespace {
std::atomic<StateWriter> completeStateWriter{nullptr};
std::atomic<StateWriter> resultWriter{nullptr};
}  // namespace

void installStateWriters(StateWriter completeState, StateWriter results) {
    completeStateWriter.store(completeState);
    resultWriter.store(results);
}

void writeCompleteState() {
    if (StateWriter w = completeStateWriter.load()) w();
}

void writeResultFiles() {
    if (StateWriter w = resultWriter.load()) w();
}
