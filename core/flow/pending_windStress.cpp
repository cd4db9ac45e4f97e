// Placeholder. Stops the run: the wind stress of F 52.
#include "core/flow/flow_sources.h"
#include "core/model/pending_calls.h"

void windStress(int) { notAvailable("windStress", 0, "wind stress F 52"); }
