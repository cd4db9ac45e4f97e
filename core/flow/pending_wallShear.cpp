#include "core/flow/per_face_wall_laws.h"

// Placeholder until the per-face laws are built: no shear is added.
void wallShear(int, const int*, const double*) {}
