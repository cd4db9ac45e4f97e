// Placeholder. Stops the run: the surface method of F 36 50.
#include "core/surface/level_change_surface.h"
#include "core/model/pending_calls.h"

void surfaceFromLevelChange() { notAvailable("surfaceFromLevelChange", 0, "surface method F 36 50 (level change)"); }
