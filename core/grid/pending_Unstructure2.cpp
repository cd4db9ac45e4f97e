#include "core/grid/unstructure2.h"

// Placeholder until the alternative generator is built: nothing is generated.
int Unstructure2() { return 0; }
