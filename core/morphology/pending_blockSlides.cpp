// Placeholder: records the call; the sediment run goes on without it.
#include "core/morphology/slides.h"
#include "core/model/pending_calls.h"

int blockSlides() {
    return pendingCall("blockSlides");
}
