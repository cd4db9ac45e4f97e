#include "core/linsolve/parallel_solvers.h"

// Placeholder until this solver is built: Cf is left unchanged.
void solveEquationParallel(int, int, int) {}
