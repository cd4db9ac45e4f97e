// Placeholder. Stops the run: the grid modification of F 395.
#include "core/grid/modify_grid.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void ModifyGrid() { notAvailable("ModifyGrid", 0, "grid modification F 395 %d", Fint(395, 1)); }
