// Placeholder: records the call; the sediment run goes on without it.
#include "core/morphology/run_reports.h"
#include "core/model/pending_calls.h"

void reportInstability(int k, int c) {
    (void)k;
    (void)c;
    pendingCall("reportInstability");
}
