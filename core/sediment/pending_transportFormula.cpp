// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/sediment/transport_formulas.h"
#include "core/model/pending_calls.h"

int transportFormula() {
    return notAvailable("transportFormula", 0, "sediment run: transportFormula");
}
