// Placeholder. Stops the run: the fracres file of F 329.
#include "core/results/fraction_files.h"
#include "core/model/pending_calls.h"

void writeFracres(int) { notAvailable("writeFracres", 0, "fracres file (F 329)"); }
