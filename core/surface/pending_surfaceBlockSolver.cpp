// Placeholder. Stops the run: the surface block solver of F 323 1.
#include "core/surface/surface_block_solver.h"
#include "core/model/pending_calls.h"

void surfaceBlockSolver() { notAvailable("surfaceBlockSolver", 0, "surface block solver F 323 1"); }
