#include "core/model/pending_calls.h"
#include "core/surface/surface_update.h"

// Placeholder until the surface update is built: the call is recorded.
void surface() { pendingCall("surface"); }
