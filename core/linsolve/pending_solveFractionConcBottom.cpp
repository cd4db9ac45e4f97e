#include "core/linsolve/fraction_solvers.h"

// Placeholder until this solver is built: Cf is left unchanged.
void solveFractionConcBottom(int) {}
