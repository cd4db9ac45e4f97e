// Placeholder. Stops the run: the per-face wall laws of F 305 2.
#include "core/flow/per_face_wall_laws.h"
#include "core/model/pending_calls.h"

void wallLawsNoTop(int, int) { notAvailable("wallLawsNoTop", 0, "per-face wall laws F 305 2"); }
