// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/run_reports.h"
#include "core/model/pending_calls.h"

void writeTimingLine(int kind) {
    (void)kind;
    notAvailable("writeTimingLine", 0, "sediment run: writeTimingLine");
}
