// Placeholder. Stops the run: the wall law of F 15 19.
#include "core/flow/smooth_wall_laws.h"
#include "core/model/pending_calls.h"

void smoothSideWallLaw(int, int, const WallLawConstants&) { notAvailable("smoothSideWallLaw", 0, "wall law F 15 19"); }
