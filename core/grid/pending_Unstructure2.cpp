// Placeholder. Stops the run: the grid generator of F 488.
#include "core/grid/unstructure2.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

int Unstructure2() { return notAvailable("Unstructure2", 0, "grid generator F 488 %d", Fint(488)); }
