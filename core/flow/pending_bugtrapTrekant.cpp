#include "core/flow/bugtrap.h"
#include "core/model/pending_calls.h"

// Placeholder until the triangle-cell dump is built: the call is recorded.
void bugtrapTrekant(int, int) { pendingCall("bugtrapTrekant"); }
