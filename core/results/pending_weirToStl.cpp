#include "core/results/weir_stl.h"
#include "core/model/pending_calls.h"

// Placeholder until the weir surface writer is built: the call is recorded.
int weirToStl() { return pendingCall("weirToStl"); }
