#include "core/grid/added_blocks.h"

// Placeholder until the sediment body block is built: nothing is appended.
void makeSlideBlock2(int) {}
