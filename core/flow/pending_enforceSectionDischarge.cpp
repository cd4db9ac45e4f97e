// Placeholder until built: records the call.
#include "core/flow/section_discharge.h"
#include "core/model/pending_calls.h"

void enforceSectionDischarge() { pendingCall("enforceSectionDischarge"); }
