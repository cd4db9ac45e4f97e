#include "core/model/pending_calls.h"
#include "core/results/residual_diagnostics.h"

// Placeholder until the residual diagnostics are built: the call is recorded.
void residualDiagnostics() { pendingCall("residualDiagnostics"); }
