#include "core/linsolve/multigrid.h"

// Placeholder until this solver is built: no coarse levels are built.
void buildMultigridLevels() {}
