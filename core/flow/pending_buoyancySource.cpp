// Placeholder until built: records the call.
#include "core/flow/flow_sources.h"
#include "core/model/pending_calls.h"

void buoyancySource(int eq, int first, int last) {
    (void)eq;
    (void)first;
    (void)last;
    pendingCall("buoyancySource");
}
