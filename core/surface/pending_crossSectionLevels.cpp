// Placeholder. Stops the run: the cross-section levels of F 371.
#include "core/surface/cross_section_levels.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

int crossSectionLevels() {
    return notAvailable("crossSectionLevels", 0, "cross-section levels F 371 %d", Fint(371, 1));
}
