#include "core/morphology/slides.h"
#include "core/model/pending_calls.h"

// Placeholder until the slide location is built: the call is recorded.
int ComputeSlideLocation() { return pendingCall("ComputeSlideLocation"); }
