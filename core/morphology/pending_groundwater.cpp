// Placeholder. Stops the run: the groundwater of F 262.
#include "core/morphology/groundwater.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

int groundwater() { return notAvailable("groundwater", 0, "groundwater F 262 %d", Fint(262, 1)); }
