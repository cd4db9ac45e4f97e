// Placeholder. Stops the run: the grid algorithm of F 137.
#include "core/grid/vertical_grids.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

int generateNonConformalColumns() {
    return notAvailable("generateNonConformalColumns", 0, "grid algorithm F 137 %d", Fint(137));
}
