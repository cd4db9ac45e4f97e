#include "core/model/pending_calls.h"
#include "core/surface/cross_section_levels.h"

// Placeholder until the cross-section levels are built: the call is recorded.
int crossSectionLevels() { return pendingCall("crossSectionLevels"); }
