#include "core/flow/per_face_wall_laws.h"

// Placeholder until the per-face laws are built: a neutral factor.
double logLawFactor(double, double) { return 1.0; }
