// Placeholder: the end lines of the continuity account are not written yet.
#include "core/morphology/sediment_continuity.h"
#include "core/model/pending_calls.h"

void writeContinuityEndLines() {
    pendingCall("writeContinuityEndLines");
}
