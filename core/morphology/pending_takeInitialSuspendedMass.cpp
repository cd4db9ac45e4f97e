// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/sediment_continuity.h"
#include "core/model/pending_calls.h"

void takeInitialSuspendedMass() {
    notAvailable("takeInitialSuspendedMass", 0, "sediment run: takeInitialSuspendedMass");
}
