// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/sediment_time_step.h"
#include "core/model/pending_calls.h"

void averageBedChange() {
    notAvailable("averageBedChange", 0, "sediment run: averageBedChange");
}
