// Placeholder. Stops the run: the stresses of F 248 1 (run letter N).
#include "core/morphology/stresses.h"
#include "core/model/pending_calls.h"

int computeStresses() { return notAvailable("computeStresses", 0, "run letter N with F 248 1 (stresses)"); }
