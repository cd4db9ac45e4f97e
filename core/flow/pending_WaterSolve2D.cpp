// Placeholder. Stops the run: the depth-averaged flow driver of F 68 3.
#include "core/flow/flow_drivers.h"
#include "core/model/pending_calls.h"

int WaterSolve2D() { return notAvailable("WaterSolve2D", 0, "flow driver F 68 3 (depth-averaged flow)"); }
