// Placeholder. Stops the run when the grid has nested-block interface faces; silent without them (nothing to couple).
#include "core/flow/flow_sources.h"
#include "core/model/pending_calls.h"
#include "core/model/run_state.h"

void nestedInterfaceCoupling() {
    if (NoInterfaceFaces > 0)
        notAvailable("nestedInterfaceCoupling", 0, "coupling of nested blocks");
    else
        pendingCall("nestedInterfaceCoupling");
}
