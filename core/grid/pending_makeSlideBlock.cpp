// Placeholder. Stops the run: the slide block of F 236 and F 262.
#include "core/grid/added_blocks.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

int makeSlideBlock(int) { return notAvailable("makeSlideBlock", 0, "slide block F 236 %d", Fint(236, 1)); }
