// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/groundwater.h"
#include "core/model/pending_calls.h"

void bankForces() {
    notAvailable("bankForces", 0, "bank forces (F 266)");
}
