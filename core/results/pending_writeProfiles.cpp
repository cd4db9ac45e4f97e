// Placeholder: records the call; the sediment run goes on without it.
#include "core/results/sediment_budget.h"
#include "core/model/pending_calls.h"

void writeProfiles() {
    pendingCall("writeProfiles");
}
