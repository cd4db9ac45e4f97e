// Placeholder. Stops the run: the drag of the G 22 zones (called only when the case has zones).
#include "core/flow/drag_sources.h"
#include "core/model/pending_calls.h"

void dragZones() { notAvailable("dragZones", 0, "drag zones G 22"); }
