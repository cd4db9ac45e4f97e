// Placeholder: records the call; the sediment run goes on without it.
#include "core/sediment/transport_formulas.h"
#include "core/model/pending_calls.h"

int transportFormula() {
    return pendingCall("transportFormula");
}
