#include "core/model/pending_calls.h"
#include "core/surface/surface_block_solver.h"

// Placeholder until the level-equation diagnostic is built: the call is recorded.
void checkSurfaceEquation(int) { pendingCall("checkSurfaceEquation"); }
