#include "core/results/koosurf_file.h"
#include "core/model/pending_calls.h"

// Placeholder until the partitioned block-grid writer is built: the call is recorded.
int writeKoosurfMpi() { return pendingCall("writeKoosurfMpi"); }
