// Placeholder. Stops the run: the wall laws of the coupled fields of the fast flow loop (F 170).
#include "core/flow/wall_laws.h"
#include "core/model/pending_calls.h"

void wallLawsFast() { notAvailable("wallLawsFast", 0, "wall laws of the fast flow loop (F 170)"); }
