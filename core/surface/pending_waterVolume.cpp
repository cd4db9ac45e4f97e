#include "core/model/pending_calls.h"
#include "core/surface/surface_finish.h"

// Placeholder until the finishing steps of the surface update are built: the call is recorded.
double waterVolume() { pendingCall("waterVolume"); return 0.0; }
