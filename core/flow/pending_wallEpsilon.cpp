#include "core/flow/per_face_wall_laws.h"

// Placeholder until the per-face laws are built: nothing is added.
void wallEpsilon(int, const double*) {}
