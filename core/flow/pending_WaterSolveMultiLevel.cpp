// Placeholder. Stops the run: the multi-level flow driver of F 152.
#include "core/flow/flow_drivers.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

int WaterSolveMultiLevel() {
    return notAvailable("WaterSolveMultiLevel", 0, "flow driver F 152 %d (multi-level flow)", Fint(152));
}
