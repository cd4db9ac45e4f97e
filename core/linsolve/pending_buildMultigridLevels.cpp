// Placeholder. Stops the run: the multigrid levels of F 168.
#include "core/linsolve/multigrid.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void buildMultigridLevels() { notAvailable("buildMultigridLevels", 0, "multigrid levels F 168 %d", Fint(168)); }
