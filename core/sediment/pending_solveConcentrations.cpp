// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/sediment/concentration_solution.h"
#include "core/model/pending_calls.h"

void solveConcentrations() {
    notAvailable("solveConcentrations", 0, "sediment run: solveConcentrations");
}
