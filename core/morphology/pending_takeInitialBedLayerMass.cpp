// Placeholder: records the call; the sediment run goes on without it.
#include "core/morphology/sediment_continuity.h"
#include "core/model/pending_calls.h"

void takeInitialBedLayerMass() {
    pendingCall("takeInitialBedLayerMass");
}
