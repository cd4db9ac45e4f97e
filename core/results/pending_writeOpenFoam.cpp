#include "core/model/pending_calls.h"
#include "core/results/openfoam_file.h"

// Placeholder until the OpenFOAM export is built: the call is recorded.
void writeOpenFoam() { pendingCall("writeOpenFoam"); }
