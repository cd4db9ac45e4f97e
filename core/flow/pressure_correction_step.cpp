// The pressure phase of an inner iteration of the main flow loop: the shared
// pressure correction with the main loop's additions switched on.
#include "core/flow/flow_phases.h"
#include "core/flow/pressure_correction.h"

int pressureCorrectionStep(int m) { return pressureCorrectionPhase(m, true); }
