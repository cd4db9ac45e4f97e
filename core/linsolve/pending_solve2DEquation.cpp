#include "core/linsolve/level_solvers.h"

// Placeholder until this solver is built: Cf is left unchanged.
void solve2DEquation(int) {}
