// Placeholder. Stops the run: the line correction of the level equation.
#include "core/linsolve/level_solvers.h"
#include "core/model/pending_calls.h"

void lineCorrectionLevels() { notAvailable("lineCorrectionLevels", 0, "line correction of the level equation"); }
