#include "core/flow/smooth_wall_laws.h"

// Placeholder until this law is built: wall cells keep the cleared Cap and
// Csource.
void smoothSideWallLaw(int, int, const WallLawConstants&) {}
