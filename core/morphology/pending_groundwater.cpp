#include "core/morphology/groundwater.h"
#include "core/model/pending_calls.h"

// Placeholder until the groundwater computation is built: the call is recorded.
int groundwater() { return pendingCall("groundwater"); }
