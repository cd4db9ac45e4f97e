// Placeholder. Stops the run: run letter L.
#include "core/flow/shallow_water.h"
#include "core/model/pending_calls.h"

int shallowWater() { return notAvailable("shallowWater", 0, "run letter L (shallow-water flow)"); }
