#include "core/flow/flow_drivers.h"
#include "core/model/pending_calls.h"

// Placeholder until the F 328 flow driver is built: the call is recorded.
int WaterSolveNew() { return pendingCall("WaterSolveNew"); }
