// Placeholder. Stops the run: the buoyancy source of F 181 and F 135.
#include "core/flow/flow_sources.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void buoyancySource(int, int, int) {
    notAvailable("buoyancySource", 0, "buoyancy source F 181 %d, F 135 %d", Fint(181), Fint(135));
}
