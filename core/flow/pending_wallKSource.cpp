// Placeholder. Stops the run: the per-face wall laws of F 305.
#include "core/flow/per_face_wall_laws.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void wallKSource(int, const double*) { notAvailable("wallKSource", 0, "per-face wall laws F 305 %d", Fint(305)); }
