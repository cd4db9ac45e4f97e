// Placeholder: records the call; the sediment run goes on without it.
#include "core/morphology/bed_change.h"
#include "core/model/pending_calls.h"

void bedchange() {
    pendingCall("bedchange");
}
