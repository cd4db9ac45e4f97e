// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/run_reports.h"
#include "core/model/pending_calls.h"

void reportInstability(int k, int c) {
    (void)k;
    (void)c;
    notAvailable("reportInstability", 0, "sediment run: reportInstability");
}
