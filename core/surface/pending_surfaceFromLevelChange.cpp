#include "core/model/pending_calls.h"
#include "core/surface/level_change_surface.h"

// Placeholder until the level-change algorithm is built: the call is recorded.
void surfaceFromLevelChange() { pendingCall("surfaceFromLevelChange"); }
