// Placeholder. Stops the run: the level equation of F 36 21.
#include "core/surface/surface_level_equations.h"
#include "core/model/pending_calls.h"

void surfaceEquation21() { notAvailable("surfaceEquation21", 0, "surface method F 36 21 (level equation)"); }
