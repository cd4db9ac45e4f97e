// Placeholder. Stops the run: the level spreading of F 282.
#include "core/surface/block_level_updates.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void levelsFromCorrection() { notAvailable("levelsFromCorrection", 0, "level spreading F 282 %d", Fint(282)); }
