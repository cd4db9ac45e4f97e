// Placeholder. Stops the run: the slide block of F 289 (2nd value).
#include "core/grid/added_blocks.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void makeSlideBlock2(int) { notAvailable("makeSlideBlock2", 0, "slide block F 289 (2nd value %d)", Fint(289, 2)); }
