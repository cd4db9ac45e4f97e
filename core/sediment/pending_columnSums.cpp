// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/sediment/sediment_sums.h"
#include "core/model/pending_calls.h"

void columnSums(int i1, int i2) {
    (void)i1;
    (void)i2;
    notAvailable("columnSums", 0, "sediment run: columnSums");
}
