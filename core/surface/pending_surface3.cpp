#include "core/model/pending_calls.h"
#include "core/surface/surface_solvers.h"

// Placeholder until the pressure-head solver is built: the call is recorded.
void surface3() { pendingCall("surface3"); }
