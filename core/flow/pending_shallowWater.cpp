#include "core/flow/shallow_water.h"
#include "core/model/pending_calls.h"

// Placeholder until the shallow-water solver is built: the call is recorded.
int shallowWater() { return pendingCall("shallowWater"); }
