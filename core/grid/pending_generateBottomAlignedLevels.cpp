// Placeholder. Stops the run: a vertical grid algorithm of F 64.
#include "core/grid/vertical_grids.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

int generateBottomAlignedLevels() {
    return notAvailable("generateBottomAlignedLevels", 0, "grid algorithm F 64 %d", Fint(64));
}
