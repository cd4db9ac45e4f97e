#include "core/grid/modify_grid.h"
#include "core/model/pending_calls.h"

// Placeholder until the grid modification is built: the call is recorded.
void ModifyGrid() { pendingCall("ModifyGrid"); }
