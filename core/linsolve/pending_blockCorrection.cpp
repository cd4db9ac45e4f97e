#include "core/linsolve/line_solvers.h"

// Placeholder until this solver is built: no correction is made.
void blockCorrection() {}
