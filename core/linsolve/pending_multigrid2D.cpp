// Placeholder. Stops the run: the multigrid of the level equation.
#include "core/linsolve/level_solvers.h"
#include "core/model/pending_calls.h"

void multigrid2D() { notAvailable("multigrid2D", 0, "multigrid of the level equation"); }
