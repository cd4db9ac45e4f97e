// Placeholder. Stops the run: run letter D.
#include "core/morphology/slides.h"
#include "core/model/pending_calls.h"

int slideMovement() { return notAvailable("slideMovement", 0, "run letter D (slide movement)"); }
