// Placeholder: the scour line is not written yet.
#include "core/morphology/run_reports.h"
#include "core/model/pending_calls.h"

void writeScourLine() { pendingCall("writeScourLine"); }
