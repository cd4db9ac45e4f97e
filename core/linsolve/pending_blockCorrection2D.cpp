// Placeholder. Stops the run: the block correction of the level equation.
#include "core/linsolve/level_solvers.h"
#include "core/model/pending_calls.h"

void blockCorrection2D() { notAvailable("blockCorrection2D", 0, "block correction of the level equation"); }
