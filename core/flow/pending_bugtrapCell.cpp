// Placeholder. Stops the run: the cell report of F 218.
#include "core/flow/flow_sources.h"
#include "core/model/pending_calls.h"

void bugtrapCell(int) { notAvailable("bugtrapCell", 0, "cell report F 218"); }
