#include "core/morphology/bed_layers.h"
#include "core/model/pending_calls.h"

// Placeholder until the bed layers are built: the call is recorded and no
// layer is removed.
int removeEmptyLayers(int) { return pendingCall("removeEmptyLayers"); }
