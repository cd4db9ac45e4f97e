#include "core/model/pending_calls.h"
#include "core/surface/block_level_updates.h"

// Placeholder until the edge raise is built: the call is recorded.
void raiseEdgeLevels() { pendingCall("raiseEdgeLevels"); }
