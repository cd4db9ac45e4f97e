// Placeholder until built: records the call.
#include "core/flow/nested_blocks.h"
#include "core/model/pending_calls.h"

void nestedBlockAverage() { pendingCall("nestedBlockAverage"); }
