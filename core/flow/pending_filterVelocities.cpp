// Placeholder. Stops the run: the velocity filter (P 17, a window command).
#include "core/flow/section_discharge.h"
#include "core/model/pending_calls.h"

void filterVelocities() { notAvailable("filterVelocities", 0, "velocity filter P 17"); }
