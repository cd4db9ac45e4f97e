/*
 * Lends each coupled row in turn to the per-equation wallLaws through Cap and Csource, whose
 * earlier contents are lost.
 */
#include "support/coupled_wall_laws.h"

#include "core/flow/wall_laws.h"
#include "core/linsolve/equation_context.h"
#include "core/model/grid.h"
#include "core/model/pending_calls.h"
#include "core/model/unstructured_arrays.h"

#include <cstring>

void coupledWallLawsByEquation() {
    if (!FastCoeff || !Csourcem) return;
    // Equation 4 has no row: row 3 is equation 5, row 4 equation 6.
    static const int equationOf[5] = {1, 2, 3, 5, 6};
    const int saved = Equation, first = CellFirst, last = CellLast;
    for (int row = 0; row < 5; ++row) {
        Equation = equationOf[row];
        for (int c = first; c <= last; ++c) {
            // Without this load, cells wallLaws leaves alone would take over the previous row's
            // values.
            Cap[c] = FastCoeff[row][c];
            Csource[c] = Csourcem[row][c];
        }
        wallLaws(first, last);
        for (int c = first; c <= last; ++c) {
            FastCoeff[row][c] = Cap[c];
            Csourcem[row][c] = Csource[c];
        }
    }
    Equation = saved;
}

void useCoupledWallLawsByEquation() {
    setPendingResult("wallLawsFast", 0);
    // Acts on this one name; other names pass without effect.
    setPendingCallObserver([](const char* name) {
        if (std::strcmp(name, "wallLawsFast") == 0) coupledWallLawsByEquation();
    });
}
