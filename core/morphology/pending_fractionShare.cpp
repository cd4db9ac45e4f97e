// Placeholder: records the call; the sediment run goes on without it.
#include "core/morphology/sediment_time_step.h"
#include "core/model/pending_calls.h"

void fractionShare() {
    pendingCall("fractionShare");
}
