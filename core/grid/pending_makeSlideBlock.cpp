#include "core/grid/added_blocks.h"

// Placeholder until the sediment body block is built: nothing is appended.
int makeSlideBlock(int) { return 0; }
