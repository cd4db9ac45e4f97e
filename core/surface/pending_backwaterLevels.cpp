#include "core/surface/backwater.h"
#include "core/model/pending_calls.h"

// Placeholder until the backwater computation is built: the call is recorded.
int backwaterLevels() { return pendingCall("backwaterLevels"); }
