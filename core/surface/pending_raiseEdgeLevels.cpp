// Placeholder. Stops the run: the edge raise of F 229.
#include "core/surface/block_level_updates.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void raiseEdgeLevels() { notAvailable("raiseEdgeLevels", 0, "edge raise F 229 %d", Fint(229)); }
