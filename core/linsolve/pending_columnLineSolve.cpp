#include "core/linsolve/line_solvers.h"

// Placeholder until this solver is built: Cf is left unchanged.
void columnLineSolve() {}
