// Placeholder: without F 460 there is nothing to smooth.
#include "core/sediment/bed_forms.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void smoothRoughness() {
    if (Fint(460) > 0)
        notAvailable("smoothRoughness", 0, "roughness smoothing F 460 %d", Fint(460));
    else
        pendingCall("smoothRoughness");
}
