// Placeholder. Stops the run: the slide location of F 248 2 and F 289 5.
#include "core/morphology/slides.h"
#include "core/model/pending_calls.h"

int ComputeSlideLocation() { return notAvailable("ComputeSlideLocation", 0, "slide location (F 248 2, F 289 5)"); }
