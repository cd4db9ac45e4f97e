#include "core/results/restart_files.h"
#include "core/model/pending_calls.h"

// Placeholder until the concentration writer is built: the call is recorded.
int writeCon2res() { return pendingCall("writeCon2res"); }
