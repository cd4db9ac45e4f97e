// Placeholder. Stops the run: run letter F.
#include "core/results/restart_files.h"
#include "core/model/pending_calls.h"

int writeCon2res() { return notAvailable("writeCon2res", 0, "run letter F (con2res file)"); }
