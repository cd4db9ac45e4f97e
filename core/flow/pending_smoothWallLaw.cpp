// Placeholder. Stops the run: the wall law of F 15 5.
#include "core/flow/smooth_wall_laws.h"
#include "core/model/pending_calls.h"

void smoothWallLaw(int, int, const WallLawConstants&) { notAvailable("smoothWallLaw", 0, "wall law F 15 5"); }
