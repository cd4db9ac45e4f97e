// Placeholder. Silent: called after a divergence the monitor has logged; the case asks for nothing here.
#include "core/results/residual_diagnostics.h"
#include "core/model/pending_calls.h"

void residualDiagnostics() { pendingCall("residualDiagnostics"); }
