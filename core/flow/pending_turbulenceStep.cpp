// Placeholder until the phase is built: records the call.
#include "core/flow/flow_phases.h"
#include "core/model/pending_calls.h"

void turbulenceStep(int m) { (void)m; pendingCall("turbulenceStep", 0); }
