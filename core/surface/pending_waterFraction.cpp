#include "core/model/pending_calls.h"
#include "core/surface/water_fraction.h"

// Placeholder until the slide-block water fraction is built: the call is recorded.
void waterFraction(int) { pendingCall("waterFraction"); }
