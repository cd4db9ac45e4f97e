// Placeholder. Stops the run: the level equation of F 36 4.
#include "core/surface/surface_level_equations.h"
#include "core/model/pending_calls.h"

void surfaceEquation4() { notAvailable("surfaceEquation4", 0, "surface method F 36 4 (level equation)"); }
