// Placeholder: the dune model the case asks for with F 370 is not built yet.
#include "core/morphology/dune_model.h"
#include "core/model/pending_calls.h"

void duneModel() {
    notAvailable("duneModel", 0, "dune model F 370");
}
