// Placeholder. Silent: called after a divergence that the monitor has already
// logged and that ends the run; the case asks for nothing here.
#include "core/results/residual_diagnostics.h"
#include "core/model/pending_calls.h"

void residualDiagnostics() { pendingCall("residualDiagnostics"); }
