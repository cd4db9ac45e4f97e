#include "core/results/restart_files.h"
#include "core/model/pending_calls.h"

// Placeholder until the constituent and fraction reader is built: the call is recorded.
int readCompresFiles() { return pendingCall("readCompresFiles"); }
