#include "core/model/pending_calls.h"
#include "core/surface/surface_solvers.h"

// Placeholder until the depth continuity is built: the call is recorded.
double depthContinuity() { pendingCall("depthContinuity"); return 0.0; }
