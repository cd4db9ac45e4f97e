// Placeholder: no bank erosion terms.
#include "core/sediment/bank_erosion.h"
#include "core/model/pending_calls.h"

void bankErosionTerms(int, double* ms, double* mc, double* ac) {
    pendingCall("bankErosionTerms");
    *ms = 1;
    *mc = 1;
    *ac = 0;
}
