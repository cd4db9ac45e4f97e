// Placeholder until the routine is built: records the call.
#include "core/flow/pressure_correction.h"
#include "core/model/pending_calls.h"

void blockedCellVelocities() { pendingCall("blockedCellVelocities"); }
