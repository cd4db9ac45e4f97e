// Placeholder. Stops the run: the density-driven pressure gradient of F 67 1.
#include "core/flow/flow_sources.h"
#include "core/model/pending_calls.h"

void baroclinicGradient(int) { notAvailable("baroclinicGradient", 0, "density gradient F 67 1"); }
