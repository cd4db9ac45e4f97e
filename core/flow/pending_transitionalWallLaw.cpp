// Placeholder. Stops the run: the wall laws of F 15 8 and 9.
#include "core/flow/smooth_wall_laws.h"
#include "core/model/pending_calls.h"

void transitionalWallLaw(int, int, const WallLawConstants&, bool sides) {
    notAvailable("transitionalWallLaw", 0, "wall law F 15 %d", sides ? 9 : 8);
}
