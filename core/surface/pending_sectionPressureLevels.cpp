// Placeholder. Stops the run: the section levels of F 343 4.
#include "core/surface/surface_level_equations.h"
#include "core/model/pending_calls.h"

void sectionPressureLevels() { notAvailable("sectionPressureLevels", 0, "section levels F 343 4"); }
