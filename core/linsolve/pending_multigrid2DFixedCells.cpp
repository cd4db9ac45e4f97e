// Placeholder. Stops the run: the multigrid of the level equation with fixed cells.
#include "core/linsolve/level_solvers.h"
#include "core/model/pending_calls.h"

void multigrid2DFixedCells() {
    notAvailable("multigrid2DFixedCells", 0, "multigrid of the level equation with fixed cells");
}
