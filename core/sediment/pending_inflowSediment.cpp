// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/sediment/sediment_inflow.h"
#include "core/model/pending_calls.h"

void inflowSediment(int k) {
    (void)k;
    notAvailable("inflowSediment", 0, "sediment run: inflowSediment");
}
