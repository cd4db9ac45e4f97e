// Placeholder. Stops the run: the section discharge of F 413.
#include "core/flow/section_discharge.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void enforceSectionDischarge() {
    notAvailable("enforceSectionDischarge", 0, "section discharge F 413 %d", Fint(413));
}
