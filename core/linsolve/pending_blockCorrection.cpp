// Placeholder. Stops the run: the block correction of K 5 1 to 3.
#include "core/linsolve/line_solvers.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void blockCorrection() {
    notAvailable("blockCorrection", 0, "block correction K 5 %d (equation %d)", Kint(5, Equation), Equation);
}
