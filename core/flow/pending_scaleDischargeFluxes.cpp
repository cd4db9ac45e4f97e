// Placeholder until the routine is built: records the call.
#include "core/flow/pressure_correction.h"
#include "core/model/pending_calls.h"

void scaleDischargeFluxes(int firstI, int lastI) { (void)firstI; (void)lastI; pendingCall("scaleDischargeFluxes"); }
