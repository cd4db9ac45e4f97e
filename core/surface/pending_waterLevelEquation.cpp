#include "core/model/pending_calls.h"
#include "core/surface/surface_solvers.h"

// Placeholder until the water-level equation is built: the call is recorded.
double waterLevelEquation(int, double zRef) { pendingCall("waterLevelEquation"); return zRef; }
