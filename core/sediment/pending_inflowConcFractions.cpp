// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/sediment/sediment_inflow.h"
#include "core/model/pending_calls.h"

void inflowConcFractions(int k) {
    (void)k;
    notAvailable("inflowConcFractions", 0, "sediment run: inflowConcFractions");
}
