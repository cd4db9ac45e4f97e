// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/slides.h"
#include "core/model/pending_calls.h"

int blockSlides() {
    return notAvailable("blockSlides", 0, "sediment run: blockSlides");
}
