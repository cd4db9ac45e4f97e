// Placeholder. Stops the run: the fast coupled flow driver of F 170.
#include "core/flow/flow_drivers.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

int watersolve_fast() {
    return notAvailable("watersolve_fast", 0, "flow driver F 170 %d (fast coupled flow)", Fint(170));
}
