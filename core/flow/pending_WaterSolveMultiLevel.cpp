#include "core/flow/flow_drivers.h"
#include "core/model/pending_calls.h"

// Placeholder until the multi-level flow driver is built: the call is recorded.
int WaterSolveMultiLevel() { return pendingCall("WaterSolveMultiLevel"); }
