#include "core/model/pending_calls.h"
#include "core/surface/column_hydraulics.h"

// Placeholder until the column hydraulics are built: the call is recorded.
double meanWaterDepth() { pendingCall("meanWaterDepth"); return 0.0; }
