// Placeholder. Stops the run: the column line solver.
#include "core/linsolve/line_solvers.h"
#include "core/model/pending_calls.h"

void columnLineSolve() { notAvailable("columnLineSolve", 0, "column line solver"); }
