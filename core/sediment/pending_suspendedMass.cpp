// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/sediment/sediment_sums.h"
#include "core/model/pending_calls.h"

void suspendedMass() {
    notAvailable("suspendedMass", 0, "sediment run: suspendedMass");
}
