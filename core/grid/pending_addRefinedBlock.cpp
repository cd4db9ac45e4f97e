#include "core/grid/added_blocks.h"

// Placeholder until this block is built: nothing is appended.
void addRefinedBlock() {}
