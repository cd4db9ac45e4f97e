// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/sediment_time_step.h"
#include "core/model/pending_calls.h"

void seriesTimeStep() {
    notAvailable("seriesTimeStep", 0, "sediment run: seriesTimeStep");
}
