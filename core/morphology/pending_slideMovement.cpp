#include "core/morphology/slides.h"
#include "core/model/pending_calls.h"

// Placeholder until the slide movement is built: the call is recorded.
int slideMovement() { return pendingCall("slideMovement"); }
