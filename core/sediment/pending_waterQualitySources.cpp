#include "core/sediment/water_quality_sources.h"
#include "core/model/pending_calls.h"

// Placeholder until the constituent sources are built: the call is recorded.
void waterQualitySources() { pendingCall("waterQualitySources"); }
