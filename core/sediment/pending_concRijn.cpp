#include "core/sediment/bed_concentration.h"
#include "core/model/pending_calls.h"

// Placeholder until the reference concentration is built: the call is recorded.
int concRijn() { return pendingCall("concRijn"); }
