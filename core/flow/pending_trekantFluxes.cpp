// Placeholder. Stops the run: the triangle-cell fluxes of F 235 8 to 23.
#include "core/flow/flow_sources.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void trekantFluxes(int, int) { notAvailable("trekantFluxes", 0, "triangle-cell fluxes F 235 %d", Fint(235)); }
