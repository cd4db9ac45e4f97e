// Placeholder. Stops the run: the multigrid correction of K 5 10 to 12 (F 168).
#include "core/linsolve/multigrid.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void multigridCorrection() {
    notAvailable("multigridCorrection", 0, "multigrid correction K 5 %d (equation %d)", Kint(5, Equation), Equation);
}
