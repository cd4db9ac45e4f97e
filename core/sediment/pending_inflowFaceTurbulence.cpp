// Placeholder.
#include "core/sediment/bed_shear.h"
#include "core/model/pending_calls.h"

// Sets no turbulence at inflow faces; it only reports through notAvailable.
void inflowFaceTurbulence() { notAvailable("inflowFaceTurbulence", 0, "bed shear per column (inflowFaceTurbulence)"); }
