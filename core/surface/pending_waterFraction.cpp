// Placeholder. Stops the run: the slide-block water fraction of F 289.
#include "core/surface/water_fraction.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void waterFraction(int) { notAvailable("waterFraction", 0, "slide-block water fraction F 289 %d", Fint(289, 1)); }
