/*
 * Lets a computation thread stop at numbered points until PauseFlag changes, and tells other
 * threads where it stands. A thread counts as a computation thread only while a
 * ComputationThreadMark lives on it; elsewhere no hold begins. Waiting polls the flag about once
 * per millisecond and rewrites StatusText each time, while heldCount, waitingAt and haltingAt
 * publish the state for the query functions.
 */
#include "core/model/pause.h"
#include "core/model/flow_outcome.h"
#include "core/model/run_state.h"

#include <chrono>
#include <thread>

namespace {
thread_local bool computationThread = false;
std::atomic<int> heldCount{0};
std::atomic<int> waitingAt{0};
std::atomic<int> haltingAt{0};
std::atomic<UnreleasableHoldHandler> holdHandler{nullptr};

struct HeldMark {
    HeldMark() { heldCount.fetch_add(1); }
    ~HeldMark() { heldCount.fetch_sub(1); }
};

void pollSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
}  // namespace

// Saves the earlier mark so that the end of a nested scope does not unmark the thread.
ComputationThreadMark::ComputationThreadMark() : previous_(computationThread) { computationThread = true; }
ComputationThreadMark::~ComputationThreadMark() { computationThread = previous_; }

bool isComputationThread() { return computationThread; }

void setUnreleasableHoldHandler(UnreleasableHoldHandler handler) { holdHandler = handler; }

void waitPoint(int n, const char* text) {
    if (!computationThread) return;
    if (PauseFlag.load() != n) return;
    if (const UnreleasableHoldHandler handler = holdHandler.load()) {
        StatusText.set(text);
        recordHalt(n, text);
        handler(n, text);
    }
    // The text first: whoever sees the computation held reads its point.
    StatusText.set(text);
    HeldMark held;
    waitingAt = n;
    while (PauseFlag.load() == n) {
        pollSleep();
        StatusText.set(text);
    }
    waitingAt = 0;
}

void endSingleStep() {
    int single = 100;
    // The exchange succeeds only if the flag still holds the expected code, so a value set
    // meanwhile by the GUI is kept. A failed exchange overwrites single with the value found,
    // hence the fresh 101.
    if (!PauseFlag.compare_exchange_strong(single, 3)) {
        single = 101;
        PauseFlag.compare_exchange_strong(single, 1);
    }
}

bool haltPoint(int n, const char* text) {
    StatusText.set(text);
    recordHalt(n, text);
    if (!computationThread) return false;
    if (const UnreleasableHoldHandler handler = holdHandler.load()) handler(n, text);
    HeldMark held;
    haltingAt = n;
    // No exit: PauseFlag is not looked at, so haltingAt and the held count stay set.
    for (;;) {
        pollSleep();
        StatusText.set(text);
    }
}

bool computationHeld() { return heldCount.load() > 0; }

int pausedAt() { return waitingAt.load(); }

int haltedAt() { return haltingAt.load(); }
