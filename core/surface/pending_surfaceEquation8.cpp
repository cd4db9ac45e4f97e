#include "core/model/pending_calls.h"
#include "core/surface/surface_level_equations.h"

// Placeholder until the F 36 8 level equation is built: the call is recorded.
void surfaceEquation8() { pendingCall("surfaceEquation8"); }
