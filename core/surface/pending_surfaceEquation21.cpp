#include "core/model/pending_calls.h"
#include "core/surface/surface_level_equations.h"

// Placeholder until the F 36 21 level equation is built: the call is recorded.
void surfaceEquation21() { pendingCall("surfaceEquation21"); }
