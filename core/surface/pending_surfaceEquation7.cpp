// Placeholder. Stops the run: the level equation of F 36 7 and 9.
#include "core/surface/surface_level_equations.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void surfaceEquation7() { notAvailable("surfaceEquation7", 0, "surface method F 36 %d (level equation)", Fint(36)); }
