// Placeholder. Stops the run: the line solver of F 186 1.
#include "core/linsolve/line_solvers.h"
#include "core/model/pending_calls.h"

void cellLineSolve() { notAvailable("cellLineSolve", 0, "line solver F 186 1"); }
