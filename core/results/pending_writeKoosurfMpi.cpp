// Placeholder. Stops the run: run letter A.
#include "core/results/koosurf_file.h"
#include "core/model/pending_calls.h"

int writeKoosurfMpi() { return notAvailable("writeKoosurfMpi", 0, "run letter A (koosurf file per partition)"); }
