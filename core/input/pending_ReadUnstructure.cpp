#include "core/input/unstruc_reading.h"
#include "core/model/pending_calls.h"

// Placeholder until the grid reader is built: the call is recorded and
// answered as if "unstruc" were missing, so a run goes on.
int ReadUnstructure() { return pendingCall("ReadUnstructure", 1); }
