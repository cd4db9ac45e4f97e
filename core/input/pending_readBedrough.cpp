#include "core/input/roughness_files.h"
#include "core/model/pending_calls.h"

// Placeholder until the roughness file is read: the call is recorded.
void readBedrough() { pendingCall("readBedrough"); }
