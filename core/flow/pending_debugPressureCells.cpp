// Placeholder. Stops the run: the pressure-cell report of F 183.
#include "core/flow/pressure_correction.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void debugPressureCells() { notAvailable("debugPressureCells", 0, "pressure-cell report F 183 %d", Fint(183)); }
