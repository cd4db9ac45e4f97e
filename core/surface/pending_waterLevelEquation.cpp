// Placeholder. Stops the run: the water-level equation of F 36 10.
#include "core/surface/surface_solvers.h"
#include "core/model/pending_calls.h"

double waterLevelEquation(int, double zRef) {
    notAvailable("waterLevelEquation", 0, "surface method F 36 10 (water-level equation)");
    return zRef;
}
