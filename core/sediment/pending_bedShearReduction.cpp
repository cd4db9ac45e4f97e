// Placeholder.
#include "core/sediment/bed_shear.h"
#include "core/model/pending_calls.h"

// Applies no reduction; shear values are left untouched by this body.
void bedShearReduction() { notAvailable("bedShearReduction", 0, "bed shear per column (bedShearReduction)"); }
