// Placeholder. Stops the run: the dredging and feeding areas.
#include "core/morphology/dredging.h"
#include "core/model/pending_calls.h"

void dredging() { notAvailable("dredging", 0, "dredging and feeding areas (F 386)"); }
