#include "core/model/pending_calls.h"
#include "core/surface/block_level_updates.h"

// Placeholder until the correction spreading is built: the call is recorded.
void levelsFromCorrection() { pendingCall("levelsFromCorrection"); }
