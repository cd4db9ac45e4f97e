// Placeholder. Stops the run: the surface solver of F 323 2.
#include "core/surface/surface_solvers.h"
#include "core/model/pending_calls.h"

void surface3() { notAvailable("surface3", 0, "surface solver F 323 2"); }
