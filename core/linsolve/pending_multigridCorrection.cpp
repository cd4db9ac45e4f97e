#include "core/linsolve/multigrid.h"

// Placeholder until this solver is built: no correction is made.
void multigridCorrection() {}
