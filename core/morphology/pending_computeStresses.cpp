#include "core/morphology/stresses.h"
#include "core/model/pending_calls.h"

// Placeholder until the stress computation is built: the call is recorded.
int computeStresses() { return pendingCall("computeStresses"); }
