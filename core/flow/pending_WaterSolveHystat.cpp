// Placeholder. Stops the run: the hydrostatic flow driver of F 68 1.
#include "core/flow/flow_drivers.h"
#include "core/model/pending_calls.h"

int WaterSolveHystat() { return notAvailable("WaterSolveHystat", 0, "flow driver F 68 1 (hydrostatic flow)"); }
