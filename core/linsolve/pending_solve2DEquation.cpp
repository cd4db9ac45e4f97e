// Placeholder. Stops the run: the solvers of the level equation.
#include "core/linsolve/level_solvers.h"
#include "core/model/pending_calls.h"

void solve2DEquation(int code) { notAvailable("solve2DEquation", 0, "level-equation solver %d", code); }
