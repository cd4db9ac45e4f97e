// Placeholder. Stops the run: the corner fluxes of F 436.
#include "core/flow/flow_sources.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void cornerFluxes() { notAvailable("cornerFluxes", 0, "corner fluxes F 436 %d", Fint(436)); }
