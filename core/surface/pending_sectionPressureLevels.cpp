#include "core/model/pending_calls.h"
#include "core/surface/surface_level_equations.h"

// Placeholder until the section starting values are built: the call is recorded.
void sectionPressureLevels() { pendingCall("sectionPressureLevels"); }
