// Placeholder. Stops the run: the vertical fluxes of F 69 (4th value).
#include "core/flow/pressure_correction.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void verticalFluxes() { notAvailable("verticalFluxes", 0, "vertical fluxes F 69 (4th value %d)", Fint(69, 4)); }
