#include "core/flow/flow_drivers.h"
#include "core/model/pending_calls.h"

// Placeholder until the fast coupled flow driver is built: the call is recorded.
int watersolve_fast() { return pendingCall("watersolve_fast"); }
