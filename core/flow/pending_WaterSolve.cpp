#include "core/flow/flow_drivers.h"
#include "core/model/pending_calls.h"

// Placeholder until the main flow driver is built: the call is recorded.
int WaterSolve() { return pendingCall("WaterSolve"); }
