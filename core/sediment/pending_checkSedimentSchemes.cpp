// Placeholder: records the call; the sediment run goes on without it.
#include "core/sediment/sediment_equations.h"
#include "core/model/pending_calls.h"

int checkSedimentSchemes() {
    return pendingCall("checkSedimentSchemes");
}
