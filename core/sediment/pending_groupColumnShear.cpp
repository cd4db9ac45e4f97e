// Placeholder.
#include "core/sediment/bed_shear.h"
#include "core/model/pending_calls.h"

// Forms no group values; the call to notAvailable is its only action.
void groupColumnShear() { notAvailable("groupColumnShear", 0, "bed shear per column (groupColumnShear)"); }
