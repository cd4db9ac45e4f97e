// Placeholder. Stops the run when the grid has nested blocks; silent without them (nothing to average).
#include "core/flow/nested_blocks.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pending_calls.h"
#include "core/model/run_state.h"

void nestedBlockAverage() {
    if (MaxNested > 0 || NoInterfaceFaces > 0)
        notAvailable("nestedBlockAverage", 0, "nested-block averaging F 261 %d", Fint(261));
    else
        pendingCall("nestedBlockAverage");
}
