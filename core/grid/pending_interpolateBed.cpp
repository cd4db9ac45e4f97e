// Placeholder. Stops the run: run letter V.
#include "core/grid/bed_interpolation.h"
#include "core/model/pending_calls.h"

int interpolateBed() { return notAvailable("interpolateBed", 0, "run letter V (bed interpolation from geodata)"); }
