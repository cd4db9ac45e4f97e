// Placeholder: records the call; the sediment run goes on without it.
#include "core/sediment/sediment_sums.h"
#include "core/model/pending_calls.h"

void scaleConcGridMove2() {
    pendingCall("scaleConcGridMove2");
}
