// Placeholder. Stops the run: the depth-averaged layer of F 68 1 and F 68 3 or more.
#include "core/grid/added_blocks.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void add2DLayer() { notAvailable("add2DLayer", 0, "depth-averaged layer F 68 %d", Fint(68)); }
