#include "core/morphology/utsc.h"
#include "core/model/pending_calls.h"

// Placeholder until the transient sediment run is built: the call is recorded.
int morphology_tsc() { return pendingCall("morphology_tsc"); }
