// Placeholder. Stops the run: the face drag of F 341.
#include "core/flow/drag_sources.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void flaggedFaceDrag() { notAvailable("flaggedFaceDrag", 0, "face drag F 341 %d", Fint(341)); }
