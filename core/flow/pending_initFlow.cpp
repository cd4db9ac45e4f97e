#include "core/flow/flow_init.h"
#include "core/model/pending_calls.h"

// Placeholder until the flow initialisation is built: the call is recorded.
int initFlow() { return pendingCall("initFlow"); }
