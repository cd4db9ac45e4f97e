#include "core/results/restart_files.h"
#include "core/model/pending_calls.h"

// Placeholder until the constituent writer is built: the call is recorded.
int writeCompres() { return pendingCall("writeCompres"); }
