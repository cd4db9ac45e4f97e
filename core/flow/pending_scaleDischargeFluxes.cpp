// Placeholder. Stops the run: the discharge scaling of F 360.
#include "core/flow/pressure_correction.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void scaleDischargeFluxes(int, int) {
    notAvailable("scaleDischargeFluxes", 0, "discharge scaling F 360 %d", Fint(360, 1));
}
