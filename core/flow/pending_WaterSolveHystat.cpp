#include "core/flow/flow_drivers.h"
#include "core/model/pending_calls.h"

// Placeholder until the hydrostatic flow driver is built: the call is recorded.
int WaterSolveHystat() { return pendingCall("WaterSolveHystat"); }
