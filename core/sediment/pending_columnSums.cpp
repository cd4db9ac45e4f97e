// Placeholder: records the call; the sediment run goes on without it.
#include "core/sediment/sediment_sums.h"
#include "core/model/pending_calls.h"

void columnSums(int i1, int i2) {
    (void)i1;
    (void)i2;
    pendingCall("columnSums");
}
