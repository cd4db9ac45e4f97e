// Placeholder: the sediment run cannot do this stage yet and stops.
#include "core/morphology/bed_change.h"
#include "core/model/pending_calls.h"

void limitEdgeErosion() {
    notAvailable("limitEdgeErosion", 0, "edge-erosion limit (F 222)");
}
