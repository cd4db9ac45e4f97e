#include "core/morphology/cohesion.h"
#include "core/model/pending_calls.h"

// Placeholder until the bed angles are read: the call is recorded.
void readBedangle() { pendingCall("readBedangle"); }
