// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/bed_change.h"
#include "core/model/pending_calls.h"

void bedchange4(int flag) {
    (void)flag;
    notAvailable("bedchange4", 0, "sediment run: bedchange4");
}
