// Placeholder. Stops the run: the level-equation check of F 1 D and E.
#include "core/surface/surface_block_solver.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void checkSurfaceEquation(int) { notAvailable("checkSurfaceEquation", 0, "level-equation check F 1 %c", Fletter(1)); }
