#include "core/linsolve/multigrid.h"
#include "core/model/pending_calls.h"

// Placeholder until this solver is built: no coarse levels are built; the call is recorded.
void buildMultigridLevels() { pendingCall("buildMultigridLevels"); }
