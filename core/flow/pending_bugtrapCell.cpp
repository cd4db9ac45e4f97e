// Placeholder until built: records the call.
#include "core/flow/flow_sources.h"
#include "core/model/pending_calls.h"

void bugtrapCell(int m) {
    (void)m;
    pendingCall("bugtrapCell");
}
