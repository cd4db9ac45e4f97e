// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/bed_layer_updates.h"
#include "core/model/pending_calls.h"

void computeBedmove(int) {
    notAvailable("computeBedmove", 0, "sediment run: computeBedmove");
}
