// Placeholder: records the call; the sediment run goes on without it.
#include "core/morphology/cohesion.h"
#include "core/model/pending_calls.h"

void updateCohesion() {
    pendingCall("updateCohesion");
}
