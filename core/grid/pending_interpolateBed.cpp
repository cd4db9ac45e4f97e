#include "core/grid/bed_interpolation.h"
#include "core/model/pending_calls.h"

// Placeholder until the bed interpolation is built: the call is recorded.
int interpolateBed() { return pendingCall("interpolateBed"); }
