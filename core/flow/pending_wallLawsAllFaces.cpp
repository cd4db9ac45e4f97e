// Placeholder. Stops the run: the per-face wall laws of F 305 1.
#include "core/flow/per_face_wall_laws.h"
#include "core/model/pending_calls.h"

void wallLawsAllFaces(int, int) { notAvailable("wallLawsAllFaces", 0, "per-face wall laws F 305 1"); }
