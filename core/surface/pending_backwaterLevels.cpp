// Placeholder. Stops the run: the backwater levels (F 36 30, F 343 30, F 477, run letter Q).
#include "core/surface/backwater.h"
#include "core/model/pending_calls.h"

int backwaterLevels() {
    return notAvailable("backwaterLevels", 0, "backwater levels (F 36 30, F 343 30, F 477, run letter Q)");
}
