#include "core/sediment/components.h"
#include "core/model/pending_calls.h"

// Placeholder until the constituent transport is built: the call is recorded.
int computeComponents() { return pendingCall("computeComponents"); }
