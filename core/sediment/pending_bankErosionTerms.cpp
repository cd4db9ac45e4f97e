// Placeholder: the bank erosion terms are not built; a case that asks for
// them (F 214 to F 217) stops by name. In recording mode (tests) the terms
// leave the concentration as it is.
#include "core/sediment/bank_erosion.h"
#include "core/model/pending_calls.h"

void bankErosionTerms(int, double* ms, double* mc, double* ac) {
    notAvailable("bankErosionTerms", 0, "bank erosion terms (F 214 to F 217)");
    *ms = 1;
    *mc = 1;
    *ac = 0;
}
