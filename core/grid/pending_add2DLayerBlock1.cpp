// Placeholder. Stops the run: the depth-averaged layer of block 1 (F 311 1).
#include "core/grid/added_blocks.h"
#include "core/model/pending_calls.h"

void add2DLayerBlock1() { notAvailable("add2DLayerBlock1", 0, "depth-averaged layer of block 1 F 311 1"); }
