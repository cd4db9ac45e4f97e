// Placeholder. Stops the run: the surface methods of F 36 5 and 6.
#include "core/surface/surface_solvers.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

double depthContinuity() {
    notAvailable("depthContinuity", 0, "surface method F 36 %d", Fint(36));
    return 0.0;
}
