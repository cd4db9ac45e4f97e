#include "core/model/pending_calls.h"
#include "core/surface/surface_tfs.h"

// Placeholder until the top-cell surface algorithm is built: the call is recorded.
void surface_tfs(int, int) { pendingCall("surface_tfs"); }
