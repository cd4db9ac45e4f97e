#include "core/linsolve/level_solvers.h"

// Placeholder until this solver is built: no correction is made.
void blockCorrection2D() {}
