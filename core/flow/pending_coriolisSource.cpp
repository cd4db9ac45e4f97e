// Placeholder. Stops the run: the Coriolis force.
#include "core/flow/flow_sources.h"
#include "core/model/pending_calls.h"

void coriolisSource() { notAvailable("coriolisSource", 0, "Coriolis force F 51"); }
