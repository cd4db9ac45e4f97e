// Placeholder. Stops the run: the flow driver of F 328 1.
#include "core/flow/flow_drivers.h"
#include "core/model/pending_calls.h"

int WaterSolveNew() { return notAvailable("WaterSolveNew", 0, "flow driver F 328 1"); }
