// Placeholder: records the call; the sediment run goes on without it.
#include "core/morphology/bed_layer_updates.h"
#include "core/model/pending_calls.h"

void updateBedLayers(double maxgrain) {
    (void)maxgrain;
    pendingCall("updateBedLayers");
}
