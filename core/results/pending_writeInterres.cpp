// Placeholder. Stops the run: the interres files of F 329, F 309 and F 48.
#include "core/results/interres_file.h"
#include "core/model/pending_calls.h"

void writeInterres(int) { notAvailable("writeInterres", 0, "interres file (F 329, F 309, F 48)"); }
