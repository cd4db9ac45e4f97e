// Placeholder.
#include "core/sediment/bed_shear.h"
#include "core/model/pending_calls.h"

// Computes no shear itself; it only passes its name to notAvailable.
void bedShear() { notAvailable("bedShear", 0, "bed shear per column (bedShear)"); }
