/*
 * One atomic flag admits a computation: a start claims it before its thread exists, and the thread
 * gives it back when the body returns.
 */
#include "core/run/computation_guard.h"
#include "core/model/run_state.h"

#include <atomic>
#include <ctime>
#include <system_error>
#include <thread>

namespace {
std::atomic<int> computationState{0};  // 0 idle, 1 active
std::atomic<long long> endedAt{0};

void runGuarded(ComputationBody body) {
    ComputationThreadMark mark;
    struct Release {
        // Declared after mark, so destroyed before it: the guard is released while the thread is
        // still marked.
        ~Release() { endComputation(); }
    } release;
    body();
}
}  // namespace

bool tryBeginComputation() {
    int idle = 0;
    return computationState.compare_exchange_strong(idle, 1);
}

void endComputation() {
    // Stored before the flag is cleared, so whoever then finds the guard idle also reads this
    // run's end time, not the previous one's.
    endedAt.store(static_cast<long long>(std::time(nullptr)));
    computationState.store(0);
}

long long lastComputationEnd() { return endedAt.load(); }

bool computationActive() { return computationState.load() != 0; }

int startComputation(ComputationBody body) {
    if (!tryBeginComputation()) {
        StatusText.set("Another computation is running ");
        return 0;
    }
    try {
        std::thread(runGuarded, body).detach();
    } catch (const std::system_error&) {
        // The runtime could not start a thread: nothing runs, so nothing may hold the guard.
        endComputation();
        StatusText.set("Cannot start the computation thread ");
        return 0;
    }
    return 1;
}
