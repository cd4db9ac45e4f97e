// Placeholder. Stops the run: the refined block of F 130.
#include "core/grid/added_blocks.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void addRefinedBlock() { notAvailable("addRefinedBlock", 0, "refined block F 130 %d", Fint(130, 1)); }
