// Placeholder. Stops the run: the compres file of P 9 and run letter E.
#include "core/results/restart_files.h"
#include "core/model/pending_calls.h"

int writeCompres() { return notAvailable("writeCompres", 0, "compres file (P 9, run letter E)"); }
