#include "core/flow/smooth_wall_laws.h"

// Placeholder until this law is built: wall cells keep the cleared Cap and
// Csource.
void transitionalWallLaw(int, int, const WallLawConstants&, bool) {}
