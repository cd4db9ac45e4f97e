// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/sediment_time_step.h"
#include "core/model/pending_calls.h"

void setDischargeTimeStep() {
    notAvailable("setDischargeTimeStep", 0, "sediment run: setDischargeTimeStep");
}
