// Placeholder. Stops the run: the symmetric Gauss-Seidel solver of the level equation.
#include "core/linsolve/multigrid.h"
#include "core/model/pending_calls.h"

void symmetricGaussSeidel2D(int, int, int) {
    notAvailable("symmetricGaussSeidel2D", 0, "symmetric Gauss-Seidel solver of the level equation");
}
