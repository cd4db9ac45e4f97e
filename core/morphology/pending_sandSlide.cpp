// Placeholder: records the call; the sediment run goes on without it.
#include "core/morphology/sand_slides.h"
#include "core/model/pending_calls.h"

void sandSlide() {
    pendingCall("sandSlide");
}
