// Placeholder. Stops the run: the constituents of the hydrostatic flow driver.
#include "core/sediment/components.h"
#include "core/model/pending_calls.h"

void solveComponents() {
    notAvailable("solveComponents", 0, "water-quality constituents (F 50) with the hydrostatic flow driver (F 68 1)");
}
