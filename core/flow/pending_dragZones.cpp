// Placeholder until built: records the call.
#include "core/flow/drag_sources.h"
#include "core/model/pending_calls.h"

void dragZones() { pendingCall("dragZones"); }
