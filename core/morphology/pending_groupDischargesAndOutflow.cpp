// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/sediment_continuity.h"
#include "core/model/pending_calls.h"

void groupDischargesAndOutflow() {
    notAvailable("groupDischargesAndOutflow", 0, "sediment run: groupDischargesAndOutflow");
}
