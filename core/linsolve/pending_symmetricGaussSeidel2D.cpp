#include "core/linsolve/multigrid.h"

// Placeholder until this solver is built: Cf is left unchanged.
void symmetricGaussSeidel2D(int, int, int) {}
