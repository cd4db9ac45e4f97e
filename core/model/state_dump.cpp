/*
 * Keeps one function pointer per writer, so that lower code can call the writers without depending
 * on them. Installing replaces all four; a member left null turns its writer off.
 */
#include "core/model/state_dump.h"

#include <atomic>

namespace {
std::atomic<StateWriter> completeStateWriter{nullptr};
std::atomic<StateWriter> resultWriter{nullptr};
std::atomic<StateWriter> gridFileWriter{nullptr};
std::atomic<StateWriter> blockGridWriter{nullptr};

void call(const std::atomic<StateWriter>& writer) {
    // Loaded once, so a concurrent install cannot make it null between test and call.
    if (StateWriter w = writer.load()) w();
}
}  // namespace

void installStateWriters(const StateWriters& writers) {
    completeStateWriter.store(writers.completeState);
    resultWriter.store(writers.results);
    gridFileWriter.store(writers.gridFile);
    blockGridWriter.store(writers.blockGrid);
}

void writeCompleteState() { call(completeStateWriter); }
void writeResultFiles() { call(resultWriter); }
void writeGridFile() { call(gridFileWriter); }
void writeBlockGridFile() { call(blockGridWriter); }
