// Placeholder: records the call; the sediment run goes on without it.
#include "core/morphology/bed_layers.h"
#include "core/model/pending_calls.h"

void initialBedLayers(double maxgrain) {
    (void)maxgrain;
    pendingCall("initialBedLayers");
}
