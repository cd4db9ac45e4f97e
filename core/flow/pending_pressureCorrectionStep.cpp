// Placeholder until the phase is built: records the call.
#include "core/flow/flow_phases.h"
#include "core/model/pending_calls.h"

int pressureCorrectionStep(int m) { (void)m; return pendingCall("pressureCorrectionStep", 0); }
