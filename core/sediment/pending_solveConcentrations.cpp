// Placeholder: records the call; the sediment run goes on without it.
#include "core/sediment/concentration_solution.h"
#include "core/model/pending_calls.h"

void solveConcentrations() {
    pendingCall("solveConcentrations");
}
