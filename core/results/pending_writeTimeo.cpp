#include "core/model/pending_calls.h"
#include "core/results/timeo_file.h"

// Placeholder until the monitoring series is built: the call is recorded.
void writeTimeo() { pendingCall("writeTimeo"); }
