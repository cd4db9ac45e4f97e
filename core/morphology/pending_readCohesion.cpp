// Placeholder: records the call; the sediment run goes on without it.
#include "core/morphology/cohesion.h"
#include "core/model/pending_calls.h"

int readCohesion() {
    return pendingCall("readCohesion");
}
