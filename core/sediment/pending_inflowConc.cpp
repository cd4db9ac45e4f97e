// Placeholder: records the call; the sediment run goes on without it.
#include "core/sediment/sediment_inflow.h"
#include "core/model/pending_calls.h"

void inflowConc() {
    pendingCall("inflowConc");
}
