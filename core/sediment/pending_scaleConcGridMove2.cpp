// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/sediment/sediment_sums.h"
#include "core/model/pending_calls.h"

void scaleConcGridMove2() {
    notAvailable("scaleConcGridMove2", 0, "sediment run: scaleConcGridMove2");
}
