#include "core/model/pending_calls.h"
#include "core/results/koordina_file.h"

// Placeholder until the coordinate files are written: the call is recorded.
void writeKoordina() { pendingCall("writeKoordina"); }
