// Placeholder. Stops the run: run letter C.
#include "core/sediment/components.h"
#include "core/model/pending_calls.h"

int computeComponents() { return notAvailable("computeComponents", 0, "run letter C (water-quality constituents)"); }
