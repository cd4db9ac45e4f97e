// Placeholder. Stops the run: the level equation of F 36 8.
#include "core/surface/surface_level_equations.h"
#include "core/model/pending_calls.h"

void surfaceEquation8() { notAvailable("surfaceEquation8", 0, "surface method F 36 8 (level equation)"); }
