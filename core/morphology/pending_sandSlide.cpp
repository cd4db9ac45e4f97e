// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/sand_slides.h"
#include "core/model/pending_calls.h"

void sandSlide() {
    notAvailable("sandSlide", 0, "sediment run: sandSlide");
}
