#include "core/flow/section_discharge.h"
#include "core/model/pending_calls.h"

// Placeholder until the velocity filter is built: the call is recorded.
void filterVelocities() { pendingCall("filterVelocities"); }
