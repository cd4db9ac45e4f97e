#include "core/flow/flow_drivers.h"
#include "core/model/pending_calls.h"

// Placeholder until the depth-averaged flow driver is built: the call is recorded.
int WaterSolve2D() { return pendingCall("WaterSolve2D"); }
