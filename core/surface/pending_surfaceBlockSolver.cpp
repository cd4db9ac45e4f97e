#include "core/model/pending_calls.h"
#include "core/surface/surface_block_solver.h"

// Placeholder until the surface block solver is built: the call is recorded.
void surfaceBlockSolver() { pendingCall("surfaceBlockSolver"); }
