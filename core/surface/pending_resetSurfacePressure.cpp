#include "core/model/pending_calls.h"
#include "core/surface/surface_pressure.h"

// Placeholder until the finishing steps of the surface update are built: the call is recorded.
void resetSurfacePressure() { pendingCall("resetSurfacePressure"); }
