#include "core/grid/added_blocks.h"
#include "core/model/pending_calls.h"

// Placeholder until the sediment body block is built: nothing is appended; the call is recorded.
int makeSlideBlock(int) { return pendingCall("makeSlideBlock", 0); }
