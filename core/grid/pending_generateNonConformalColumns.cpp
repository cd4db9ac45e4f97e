#include "core/grid/vertical_grids.h"

// Placeholder until this vertical algorithm is built: no cells are generated.
int generateNonConformalColumns() { return 0; }
