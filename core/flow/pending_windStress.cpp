// Placeholder until built: records the call.
#include "core/flow/flow_sources.h"
#include "core/model/pending_calls.h"

void windStress(int eq) {
    (void)eq;
    pendingCall("windStress");
}
