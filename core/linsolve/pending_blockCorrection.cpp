#include "core/linsolve/line_solvers.h"
#include "core/model/pending_calls.h"

// Placeholder until this solver is built: no correction is made; the call is
// recorded.
void blockCorrection() { pendingCall("blockCorrection"); }
